* Linker command file of the 8560 processor: the inputs come as "load" lines.
