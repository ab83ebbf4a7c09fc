* Linker command file of the 750gx_dd11_8 processor: the inputs come as "load" lines.
