C     entries.f: one routine with two entry points; entries.ir is what a front end writes.
      INTEGER FUNCTION FIRST(A)
      FIRST = A + 1
      RETURN
      ENTRY SECOND(A)
      SECOND = A + 2
      RETURN
      END
