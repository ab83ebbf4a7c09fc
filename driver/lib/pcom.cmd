* Linker command file of the COM processor: the inputs come as "load" lines.
