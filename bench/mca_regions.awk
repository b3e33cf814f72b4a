# Reads one assembly file that GCC wrote with the formatter's llvm-mca marks
# (src/app/lines/mca_regions.hpp) and writes each marked region as one turn of its loop, in a file
# of its own that llvm-mca can read: dir/NAME.K.s for the K-th region named NAME (from 1), and a
# line "NAME K FUNCTION" for each on standard output.
#
# The compiler lays out a loop's body as it likes: the mark at its bottom may come before the one
# at its top in the file, and a rare case (a word of more than 32 primes) may sit in the middle.
# So a region is not the text between its marks but a path through the function's branches: the
# shortest one from the top mark to the bottom one, then the shortest from there back to the top,
# which is the loop's own test and jump. The shortest path leaves out the rare cases, which the
# formatter's loops branch to only out of their way, and keeps every instruction a common turn
# runs, branches included (llvm-mca takes them as instructions that are not taken).
#
#   awk -v arch=x86-64 -v dir=DIR -f bench/mca_regions.awk FILE.s   (arch: x86-64 or aarch64)

function reset_function() {
  for (k in kind) delete kind[k]
  for (k in text) delete text[k]
  for (k in mark) delete mark[k]
  for (k in label_at) delete label_at[k]
  n = 0
}

# How control leaves instruction i: "stop" (a return, an indirect jump), "jump" (always to its
# target), "branch" (to its target or on) or "on" (to the next instruction); target[i] is set.
function control(i,    fields, count, op) {
  count = split(text[i], fields, /[ \t,]+/)
  op = fields[1]
  target[i] = fields[count]
  if (arch == "aarch64") {
    if (op == "ret" || op == "br" || op == "eret") return "stop"
    if (op == "b") return "jump"
    if (op ~ /^b\.?(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al|nv)$/ || op == "cbz" || op == "cbnz" || op == "tbz" || op == "tbnz") return "branch"
    return "on"
  }
  if (op ~ /^ret/ || op == "ud2") return "stop"
  if (op == "jmp") return target[i] ~ /^\*/ ? "stop" : "jump"
  if (op ~ /^j/) return "branch"
  return "on"
}

# The successors of node i, as a count, in succ[1..].
function successors(i,    how) {
  if (kind[i] != "instruction") { succ[1] = i + 1; return i < n ? 1 : 0 }
  how = control(i)
  if (how == "stop") return 0
  if (how == "jump") { if (target[i] in label_at) { succ[1] = label_at[target[i]]; return 1 } return 0 }
  count_out = 0
  if (i < n) succ[++count_out] = i + 1
  if (how == "branch" && target[i] in label_at) succ[++count_out] = label_at[target[i]]
  return count_out
}

# Breadth-first from node `from` to the nearest node for which found(node) holds; the path's
# nodes in path[1..length], `from` first; returns the length, 0 when there is none.
function shortest(from, wanted_kind, wanted_name,    head, tail, queue, parent, seen, i, s, c, m, end_node, back, len) {
  head = 1; tail = 1; queue[1] = from; seen[from] = 1; end_node = 0
  while (head <= tail && !end_node) {
    i = queue[head++]
    c = successors(i)
    for (s = 1; s <= c; ++s) {
      m = succ[s]
      if (m in seen) continue
      seen[m] = 1; parent[m] = i; queue[++tail] = m
      if (kind[m] == wanted_kind && mark[m] == wanted_name) { end_node = m; break }
    }
  }
  if (!end_node) return 0
  len = 0
  for (m = end_node; m != from; m = parent[m]) back[++len] = m
  back[++len] = from
  for (s = 1; s <= len; ++s) path[s] = back[len + 1 - s]
  return len
}

function write_regions(    i, name, forward, p, file, way, len) {
  for (i = 1; i <= n; ++i) {
    if (kind[i] != "begin") continue
    name = mark[i]
    forward = shortest(i, "end", name)
    if (!forward) { print "mca_regions: no way from the top of " name " to its bottom in " function_name > "/dev/stderr"; continue }
    file = dir "/" name "." (++instances[name]) ".s"
    printf "" > file
    for (p = 1; p <= forward; ++p) way[p] = path[p]
    len = forward
    back_len = shortest(path[forward], "begin", name)
    # The way back ends at a top mark: this one, when the loop comes back to it.
    if (back_len && path[back_len] == i) for (p = 2; p < back_len; ++p) way[++len] = path[p]
    for (p = 1; p <= len; ++p) if (kind[way[p]] == "instruction") print "\t" text[way[p]] > file
    close(file)
    print name, instances[name], function_name
  }
}

BEGIN { reset_function(); function_name = "" }
{
  line = $0
  sub(/^[ \t]+/, "", line)
  sub(/[ \t]+$/, "", line)
  if (line == "") next
  if (line ~ /^(#|\/\/)/) {
    if (match(line, /LLVM-MCA-(BEGIN|END) /)) {
      kind[++n] = substr(line, RSTART + 9, 1) == "B" ? "begin" : "end"
      mark[n] = substr(line, RSTART + RLENGTH)
    }
    next
  }
  if (line ~ /^[^ \t]+:$/) {
    name = substr(line, 1, length(line) - 1)
    if (name !~ /^\./) {  # a function's (or a datum's) own symbol: a new function
      write_regions(); reset_function(); function_name = name
    }
    label_at[name] = n + 1
    next
  }
  if (line ~ /^\./) next  # a directive
  kind[++n] = "instruction"
  text[n] = line
}
END { write_regions() }
