* Linker command file of the 7450 processor: the inputs come as "load" lines.
