* Linker command file of the 401GF processor: the inputs come as "load" lines.
