* Linker command file of the 750 processor: the inputs come as "load" lines.
