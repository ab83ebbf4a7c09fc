# The update-form accesses of the -tr20 dumps "after binding registers", each of which must be
# followed by exactly one OP_ADDR_UPDATE; markers elsewhere are misplaced.
/after binding registers/ { if (pend) bad++; pend = 0; prev = "" }
/<cg>/ {
    split($0, f, "\t"); op = f[2]
    if (op == "OP_ADDR_UPDATE") { marks++; if (prev !~ /^(lbz|lhz|lha|lwz|stb|sth|stw|lfs|lfd|stfs|stfd)ux?$/) bad++ }
    else if (op ~ /^(lbz|lhz|lha|lwz|stb|sth|stw|lfs|lfd|stfs|stfd)ux?$/) { acc++; if (pend) bad++; pend = 1; prev = op; next }
    if (pend && op != "OP_ADDR_UPDATE") bad++
    pend = 0; prev = op
}
END { if (pend) bad++; printf "%d update-form accesses, %d markers, %d misplaced\n", acc, marks, bad }
