* Linker command file of the 603 processor: the inputs come as "load" lines.
