// The full global allocator's entry. Until colouring exists it runs the simple allocator's
// detection and binds every block with the simple binder in strict mode.
#pragma once

void GRA_Driver();
