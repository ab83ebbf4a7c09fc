* Linker command file of the 8540 processor: the inputs come as "load" lines.
