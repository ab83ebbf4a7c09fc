C     arrays.f: the declarations arrays.ir models. NAME and B live in the file's data; FILL's
C     string S has the length SLEN that the caller passes after the other arguments.
      BLOCK DATA INIT
      CHARACTER*20 NAME
      REAL B(3, 2)
      COMMON /STORE/ NAME, B
      DATA NAME /'twenty characters ok'/
      DATA B /1.0, 2.0, 3.0, 4.0, 5.0, 6.0/
      END

      INTEGER FUNCTION FILL(S, A, N, M)
      CHARACTER*(*) S
      INTEGER N, M
      REAL A(N, 0:M)
      INTEGER K
      REAL W(K)
      FILL = N + M
      END
