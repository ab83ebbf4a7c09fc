// Code generation of the current unit: expansion, scheduling, local allocation and emission.
#pragma once

void Code_Generation();
