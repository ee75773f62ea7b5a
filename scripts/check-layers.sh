#!/usr/bin/env bash
# Checks that the folders under src/ form layers: builds the graph "folder A includes a
# file of folder B" from every `#include "..."` and fails when it has a cycle, printing
# one include cycle through each folder caught in one, with a file:line for every step.
# Without cycles it prints the folders bottom-up (each after everything it includes).
#
#   scripts/check-layers.sh [src-folder]      (default: the src/ beside this script)
#
# A quoted include resolves as the compiler resolves it: beside the including file
# first, then under src/. Includes that name no file under src/ (generated headers,
# system headers in quotes) are ignored. A file directly in src/ belongs to folder ".".
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}
if [ ! -d "$src" ]; then
    echo "check-layers: $src is not a folder" >&2
    exit 2
fi
cd "$src"

{
    find . -type f | sed 's|^\./||; s|^|F\t|'
    grep -rnIH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' . |
        sed 's|^\./||' | sort -t: -k1,1 -k2,2n | sed 's|^|I\t|'
} | awk -F'\t' '
function folder(path,   f) {
    f = path
    if (sub(/\/[^\/]*$/, "", f))
        return f
    return "."
}
# Folds "." and ".." segments; a path that climbs out of src/ comes back empty.
function normalize(path,   parts, n, i, depth, out, stack) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".")
            continue
        if (parts[i] == "..") {
            if (depth == 0)
                return ""
            depth--
        } else {
            stack[++depth] = parts[i]
        }
    }
    out = ""
    for (i = 1; i <= depth; i++)
        out = out (i > 1 ? "/" : "") stack[i]
    return out
}
function sort_words(text,   words, n, i, j, t, out) {
    n = split(text, words, " ")
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && words[j - 1] > words[j]; j--) {
            t = words[j]; words[j] = words[j - 1]; words[j - 1] = t
        }
    out = ""
    for (i = 1; i <= n; i++)
        out = out (i > 1 ? " " : "") words[i]
    return out
}
# Tarjan: strongly connected components, completed dependencies first.
function strong(v,   targets, n, i, w) {
    index_of[v] = low[v] = next_index++
    stack[++sp] = v
    on_stack[v] = 1
    n = split(adj[v], targets, " ")
    for (i = 1; i <= n; i++) {
        w = targets[i]
        if (!(w in index_of)) {
            strong(w)
            if (low[w] < low[v])
                low[v] = low[w]
        } else if (on_stack[w] && index_of[w] < low[v]) {
            low[v] = index_of[w]
        }
    }
    if (low[v] == index_of[v]) {
        ncomp++
        do {
            w = stack[sp--]
            on_stack[w] = 0
            comp[w] = ncomp
            members[ncomp] = members[ncomp] " " w
            size[ncomp]++
        } while (w != v)
    }
}
# Shortest cycle from s back to s inside its component, as "s -> ... -> s".
function shortest_cycle(s,   queue, head, tail, parent, u, targets, n, i, w, path) {
    head = 1; tail = 0
    queue[++tail] = s
    while (head <= tail) {
        u = queue[head++]
        n = split(adj[u], targets, " ")
        for (i = 1; i <= n; i++) {
            w = targets[i]
            if (comp[w] != comp[s])
                continue
            if (w == s) {
                path = s
                while (u != s) {
                    path = u " -> " path
                    u = parent[u]
                }
                return s " -> " path
            }
            if (!(w in parent)) {
                parent[w] = u
                queue[++tail] = w
            }
        }
    }
    return ""
}
# The same cycle read from another folder: rotate to start at its smallest folder.
function canonical(cycle,   nodes, n, i, best, out, k) {
    n = split(cycle, nodes, " -> ") - 1
    best = 1
    for (i = 2; i <= n; i++)
        if (nodes[i] < nodes[best])
            best = i
    out = ""
    for (k = 0; k <= n; k++)
        out = out (k ? " -> " : "") nodes[(best - 1 + k) % n + 1]
    return out
}
$1 == "F" {
    files[$2] = 1
    nodes[folder($2)] = 1
    next
}
$1 == "I" {
    rest = $2
    colon = index(rest, ":"); file = substr(rest, 1, colon - 1); rest = substr(rest, colon + 1)
    colon = index(rest, ":"); line = substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
    sub(/^[^"]*"/, "", text)
    sub(/".*$/, "", text)
    from = folder(file)
    target = normalize((from == "." ? "" : from "/") text)
    if (!(target in files))
        target = normalize(text)
    if (!(target in files))
        next
    to = folder(target)
    if (from == to || ((from, to) in example))
        next
    example[from, to] = file ":" line
    adj[from] = adj[from] " " to
}
END {
    all = ""
    for (v in nodes) {
        all = all " " v
        adj[v] = sort_words(adj[v])
    }
    all = sort_words(all)
    nall = split(all, order, " ")
    for (i = 1; i <= nall; i++)
        if (!(order[i] in index_of))
            strong(order[i])

    cycles = 0
    for (c = 1; c <= ncomp; c++) {
        if (size[c] < 2)
            continue
        if (!cycles)
            print "check-layers: folders under src/ include each other in a cycle"
        cycles++
        print ""
        print "folders in one cycle:" " " sort_words(members[c])
        n = split(sort_words(members[c]), group, " ")
        for (i = 1; i <= n; i++) {
            cycle = canonical(shortest_cycle(group[i]))
            if (cycle in shown)
                continue
            shown[cycle] = 1
            print "  " cycle
            steps = split(cycle, hop, " -> ")
            for (k = 1; k < steps; k++)
                printf "      %s -> %s  %s\n", hop[k], hop[k + 1], example[hop[k], hop[k + 1]]
        }
    }
    if (cycles)
        exit 1
    bottom_up = ""
    for (c = 1; c <= ncomp; c++)
        bottom_up = bottom_up (c > 1 ? " " : "") substr(members[c], 2)
    printf "check-layers: %d folders, no include cycles; bottom-up: %s\n", nall, bottom_up
}'
