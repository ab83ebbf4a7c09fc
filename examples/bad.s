# One warning and one error: a label on a directive that takes none, and an unknown opcode.
lab: .list
 frob 1,2
 .end
