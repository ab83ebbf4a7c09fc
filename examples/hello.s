# A clean source: comments, blank lines and labels only, so far.

start:
# the entry point comes here
loop:

done:
