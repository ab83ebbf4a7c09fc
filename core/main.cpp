// vxcgen: the code generator's process entry.
int main() { return 0; }
