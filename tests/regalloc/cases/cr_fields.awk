# The compares, the branches on a condition field and the moves of the condition register of one
# routine (fn) of objdump -d output, one per line: the mnemonic and the field (cr0 when unnamed),
# for a compare with an immediate also the immediate. A record form, which sets cr0 in place of a
# compare with 0, is listed with cr0.
BEGIN { FS = "\t" }
$0 ~ "<" fn ">:$" { on = 1; next }
/^[0-9a-f]+ </ { on = 0 }
on && NF >= 3 {
    n = split($3, w, " +")
    op = w[1]
    if (op ~ /\.$/) { print op, "cr0"; next }
    if (op !~ /^(cmpw|cmpwi|cmplw|cmplwi|fcmpu|fcmpo|mfcr|mtcr|mtcrf)$/ && op !~ /^b(lt|gt|eq|ne|le|ge)/) next
    if (op ~ /^m/) { print op; next }
    m = split(w[2], o, ",")
    field = o[1] ~ /^cr[0-7]$/ ? o[1] : "cr0"
    if (op ~ /i$/) print op, field, o[m]
    else print op, field
}
