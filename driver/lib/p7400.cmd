* Linker command file of the 7400 processor: the inputs come as "load" lines.
