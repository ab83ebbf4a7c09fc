// Dead-code elimination over the global analysis. Not built yet.
#pragma once

void Dead_Code_Elimination();
