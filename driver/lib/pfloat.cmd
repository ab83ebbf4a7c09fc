* Linker command file of the float variant: the inputs come as "load" lines.
