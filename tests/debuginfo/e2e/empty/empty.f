C     empty.f: a file without routines; empty.ir is what a front end writes for it.
      BLOCK DATA
      INTEGER COUNT
      COMMON /TALLY/ COUNT
      DATA COUNT /0/
      END
