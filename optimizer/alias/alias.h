// Alias analysis of the current unit.
#pragma once

void Alias_Analysis();
