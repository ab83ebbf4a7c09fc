* Linker command file of the 5554 processor: the inputs come as "load" lines.
