* Linker command file of the 604 processor: the inputs come as "load" lines.
