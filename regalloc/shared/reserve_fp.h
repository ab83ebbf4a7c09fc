// Taking the frame-pointer register out of allocation for a unit that needs a frame pointer.
#pragma once

void Reserve_FP_Register();
