* Linker command file of the 8280 processor: the inputs come as "load" lines.
