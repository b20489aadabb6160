# Counts a program's guest instructions from the log of a qemu-user that takes
# no plugins (Debian 13's static qemu-user 10): run it with
#   -d in_asm,exec,nochain -D /dev/stderr
# in_asm prints each block of guest code as it is translated, one line per
# instruction; exec prints a line for each execution of a block, and with
# chaining off (nochain) every execution passes through it. Each execution
# adds its block's length, as the plugin's inline add does: on qemu 7.2 the
# two counts agree to the instruction. A block translated again takes its
# newest length.
/^IN:/ { in_block = 1; pc = ""; n = 0; next }
in_block && /^0x[0-9a-f]+:/ { if (pc == "") pc = substr($1, 1, length($1) - 1); n++; next }
in_block && NF == 0 { if (pc != "") length_at[pc] = n; in_block = 0; next }
# Trace 0: HOST [FLAGS/GUEST PC/...]: the guest pc with its leading zeros.
/^Trace / { split($0, field, "/"); pc = field[2]; sub(/^0+/, "", pc); total += length_at["0x" pc] }
END { printf "guest instructions: %d\n", total }
