* Linker command file of the PPC processor: the inputs come as "load" lines.
