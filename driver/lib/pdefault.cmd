* Linker command file of the default processor: the inputs come as "load" lines.
