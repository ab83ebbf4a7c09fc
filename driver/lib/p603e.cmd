* Linker command file of the 603e processor: the inputs come as "load" lines.
