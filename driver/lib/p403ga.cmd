* Linker command file of the 403GA processor: the inputs come as "load" lines.
