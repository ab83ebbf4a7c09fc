* Linker command file of the 8275VR processor: the inputs come as "load" lines.
