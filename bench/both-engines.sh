#!/usr/bin/env bash
# Every benchmark program of this folder on SQLite and on PostgreSQL in one
# run: each program on the SQLite file and then on the server's copy of it,
# its output kept per engine, and at the end the benchmark tables of both
# engines side by side (each program's summary follows, engine by engine).
#
#   bench/both-engines.sh BUILD SQLITE_FILE PG_SETTING [OUT_DIR] [-- benchmark flags]
#
# SQLITE_FILE is the ten-year file (made on the first run), PG_SETTING a
# server setting ("postgresql:host=... dbname=... user=..."), whose database
# is made on the server as the copy of SQLITE_FILE on the first run.
# bench_reports2 adds accounts to a database of its own: SQLITE_FILE's copy
# beside it (NAME-reports2.db) and the server's database NAME_reports2.
# bench_clerkday writes (a sale, a user, a backup restored): it runs on a
# fresh copy of each, NAME-clerkday.db beside the file and the server's
# database NAME_clerkday made from NAME (the server's client programs
# createdb and dropdb, reached with the setting's host, port and user). Each
# copy first serves the day once unmeasured (all but Backup and Restore; its
# output NAME.ENGINE.first.txt), as books in use have served the days before:
# a server's copy made by createdb is new to the server's shared buffers,
# where the file's copy, just written, is in the system's cache as the
# file's pages are on any day, and the first pass brings the server's to
# the same. Then the measured day runs on the same copy, a new process and
# new sessions as a new log-in. The first pass's acts over the server's goal
# are listed after the day's table, not held to the goals. On
# the server it names the statements that took the time: from
# pg_stat_statements, or from the server's log, whose file
# $PHARMA_BENCH_PG_LOG names where the server writes it to its standard error.
#
# Each work of the benchmark tables is printed with the file's time, the
# server's and their ratio, and marked against the server's goal: within
# 1.5 times the file's, or under 15 ms where the file takes under 10 ms.
# The stock as on a day (bench_reports1's table) has a goal of its own on
# both engines: under half a second. The clerk's day (bench_clerkday) sets
# each act of the day side by side with the goals of its own (see the
# program) on both engines beside the server's.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 BUILD SQLITE_FILE PG_SETTING [OUT_DIR] [-- benchmark flags]" >&2; exit 2; }
BUILD=$1 SQLITE=$2 PG=$3
shift 3
OUT=bench-both-engines
if [ $# -gt 0 ] && [ "$1" != "--" ]; then OUT=$1; shift; fi
[ "${1:-}" = "--" ] && shift
mkdir -p "$OUT"
export PHARMA_BENCH_SQLITE="$SQLITE"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
R2_SQLITE="${SQLITE%.db}-reports2.db"
R2_PG="$(printf '%s' "$PG" | sed 's/\(dbname=[^ ]*\)/\1_reports2/')"
# The accounts' file starts as a copy of the ten-year file (no second generation).
if [ ! -f "$R2_SQLITE" ] && [ -f "$SQLITE" ]; then cp "$SQLITE" "$R2_SQLITE"; fi
# The clerk's day: a fresh copy of each engine's books before its run.
pgfield() { printf '%s\n' "${PG#postgresql:}" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
CD_SQLITE="${SQLITE%.db}-clerkday.db"
CD_DBNAME="$(pgfield dbname)_clerkday"
CD_PG="$(printf '%s' "$PG" | sed "s/dbname=[^ ]*/dbname=$CD_DBNAME/")"
fresh_clerkday() {
    if [ "$1" = sqlite ]; then
        rm -f "$CD_SQLITE" "$CD_SQLITE-wal" "$CD_SQLITE-shm"
        cp "$SQLITE" "$CD_SQLITE"
    else
        PGHOST="$(pgfield host)" PGPORT="$(pgfield port)" PGUSER="$(pgfield user)" \
            dropdb --if-exists "$CD_DBNAME" &&
        PGHOST="$(pgfield host)" PGPORT="$(pgfield port)" PGUSER="$(pgfield user)" \
            createdb -T "$(pgfield dbname)" "$CD_DBNAME"
    fi
}

# The server's memory settings, which its times depend on (a session's
# first touch of each page of the shared buffers costs a page fault; the
# administrator's guide gives them huge pages): printed with the summary.
PGHOST="$(pgfield host)" PGPORT="$(pgfield port)" PGUSER="$(pgfield user)" \
    psql -XAtq -d "$(pgfield dbname)" -c "SELECT 'the server: shared_buffers ' || current_setting('shared_buffers')
        || ', huge_pages ' || current_setting('huge_pages')" > "$OUT/server-settings.txt" 2>/dev/null ||
    echo "the server's settings could not be read" > "$OUT/server-settings.txt"

for prog in "$BUILD"/bench/bench_*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    name=$(basename "$prog")
    for engine in sqlite postgresql; do
        if [ "$engine" = sqlite ]; then db=$SQLITE; r2=$R2_SQLITE; else db=$PG; r2=$R2_PG; fi
        [ "$name" = bench_reports2 ] && db=$r2
        echo "== $name on $engine ($(date -u +%H:%M:%S))" >&2
        status=0
        if [ "$name" = bench_clerkday ]; then
            if [ "$engine" = sqlite ]; then db=$CD_SQLITE; else db=$CD_PG; fi
            log=()
            [ "$engine" = postgresql ] && [ -n "${PHARMA_BENCH_PG_LOG:-}" ] && log=(--server-log="$PHARMA_BENCH_PG_LOG")
            { fresh_clerkday "$engine" &&
                "$prog" --db="$db" --only='^(?!.*(Backup|Restore))' > "$OUT/$name.$engine.first.txt" 2>&1 &&
                "$prog" --db="$db" "${log[@]}"; } > "$OUT/$name.$engine.txt" 2>&1 || status=$?
        else
            "$prog" --db="$db" --benchmark_out="$OUT/$name.$engine.json" --benchmark_out_format=json "$@" \
                > "$OUT/$name.$engine.txt" 2>&1 || status=$?
        fi
        [ "$status" = 0 ] || echo "(exit status $status)" >> "$OUT/$name.$engine.txt"
    done
done

python3 - "$OUT" <<'EOF'
import json, os, re, sys
out = sys.argv[1]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def times(path):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}
    return {b["name"]: b["real_time"] * scale[b.get("time_unit", "ns")]
            for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"}
progs = sorted({f.split(".")[0] for f in os.listdir(out) if f.startswith("bench_") and f.endswith(".txt")})
try:
    with open(os.path.join(out, "server-settings.txt")) as f:
        print(f.read().strip())
except OSError:
    pass
def server_goal(a, b):
    """The server's goal for a work the file does in a ms and the server in b ms."""
    if a is None or b is None:
        return ""
    if a < 10:
        return "met" if b < 15 else "MISSED (over 15 ms)"
    return "met" if b <= 1.5 * a else "MISSED (over 1.5x)"
cell = lambda v: "%12.3f" % v if v is not None else "%12s" % "-"
missed = []
for prog in progs:
    lite = times(os.path.join(out, prog + ".sqlite.json"))
    pg = times(os.path.join(out, prog + ".postgresql.json"))
    print("\n%s\n%-58s %12s %12s %7s  %s" % (prog, "benchmark (wall ms)", "SQLite", "PostgreSQL", "PG/SQL", "server goal"))
    for name in list(lite) + [n for n in pg if n not in lite]:
        a, b = lite.get(name), pg.get(name)
        ratio = "%7.2f" % (b / a) if a and b else "%7s" % "-"
        goal = server_goal(a, b)
        if goal.startswith("MISSED"):
            missed.append("%s: %s" % (prog, name))
        print("%-58s %s %s %s  %s" % (name[:58], cell(a), cell(b), ratio, goal))
# The stock as on a day: the rows of bench_reports1's own table ("dd/mm/yyyy
# bare before lines ours ..."), its time as the report computes it ("ours").
def stock_rows(path):
    rows = {}
    try:
        with open(path, errors="replace") as f:
            for line in f:
                m = re.match(r"^(\d\d/\d\d/\d{4})\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s", line)
                if m:
                    rows[m.group(1)] = float(m.group(5))
    except OSError:
        pass
    return rows
lite = stock_rows(os.path.join(out, "bench_reports1.sqlite.txt"))
pg = stock_rows(os.path.join(out, "bench_reports1.postgresql.txt"))
if lite or pg:
    print("\nstock as on a day (bench_reports1)\n%-58s %12s %12s %7s  %s" % ("day (ms)", "SQLite", "PostgreSQL", "PG/SQL", "goal (< 500 ms on each, server within 1.5x)"))
    for day in list(lite) + [d for d in pg if d not in lite]:
        a, b = lite.get(day), pg.get(day)
        ratio = "%7.2f" % (b / a) if a and b else "%7s" % "-"
        goal = "met" if all(v is not None and v < 500 for v in (a, b)) and b <= 1.5 * a else "MISSED"
        if goal == "MISSED":
            missed.append("stock as on %s" % day)
        print("%-58s %s %s %s  %s" % (day, cell(a), cell(b), ratio, goal))
# The clerk's day: each act's "ACT goal ms reference name" line of both runs.
def acts(path):
    rows, seen = {}, {}
    try:
        with open(path, errors="replace") as f:
            for line in f:
                if not line.startswith("ACT\t"):
                    continue
                _, goal, ms, ref, name = line.rstrip("\n").split("\t", 4)
                seen[name] = seen.get(name, 0) + 1
                if seen[name] > 1:
                    name = "%s (#%d)" % (name, seen[name])
                rows[name] = (goal, float(ms), float(ref))
    except OSError:
        pass
    return rows
def own_goal(goal, ms, ref):
    """The act's goal on one engine: empty when met, else what it missed."""
    if goal == "open":
        return "" if ms < 100 else "opened in over 100 ms"
    if goal == "quick":
        return "" if ms < 50 else "over 50 ms"
    if goal == "page":
        return "" if ms < 1000 else "first page over 1 s"
    # A list or whole report within a keystroke's 50 ms is not held to its query.
    if goal == "list":
        return "" if ref < 0 or ms <= 1.3 * ref or ms < 50 else "over 1.3x its query"
    if goal == "whole":
        return "" if ref < 0 or ms <= 1.5 * ref or ms < 50 else "over 1.5x its query"
    return ""
lite = acts(os.path.join(out, "bench_clerkday.sqlite.txt"))
pg = acts(os.path.join(out, "bench_clerkday.postgresql.txt"))
if lite or pg:
    print("\nthe clerk's day (bench_clerkday)\n%-86s %10s %10s %10s %10s %7s  %s" % (
        "act", "file ms", "file ref", "server ms", "server ref", "PG/SQL", "goal"))
    for name in list(lite) + [n for n in pg if n not in lite]:
        a, b = lite.get(name), pg.get(name)
        goal = (a or b)[0]
        faults = []
        for engine, r in (("file", a), ("server", b)):
            if r is None:
                faults.append("no %s run" % engine)
            elif own_goal(*r):
                faults.append("%s %s" % (engine, own_goal(*r)))
        if a and b:
            sg = server_goal(a[1], b[1])
            if sg.startswith("MISSED"):
                faults.append("server " + sg[len("MISSED ("):-1])
        ref = lambda r: "%10.1f" % r[2] if r and r[2] >= 0 else "%10s" % "-"
        ms = lambda r: "%10.1f" % r[1] if r else "%10s" % "-"
        ratio = "%7.2f" % (b[1] / a[1]) if a and b and a[1] > 0 else "%7s" % "-"
        verdict = "met" if not faults else "MISSED (%s)" % "; ".join(faults)
        if faults:
            missed.append("clerk's day: %s" % name)
        print("%-86s %s %s %s %s %s  %s" % (name[:86], ms(a), ref(a), ms(b), ref(b), ratio, verdict))
# The first, unmeasured pass of the day: the acts over the server's goal on
# books whose pages the server had not read yet.
fl = acts(os.path.join(out, "bench_clerkday.sqlite.first.txt"))
fp = acts(os.path.join(out, "bench_clerkday.postgresql.first.txt"))
if fl and fp:
    over = [(n, fl[n][1], fp[n][1]) for n in fl if n in fp and server_goal(fl[n][1], fp[n][1]).startswith("MISSED")]
    print("\nthe clerk's day's first pass, on a server new to the books' pages (not held to the goals): "
          "%d of %d acts over the server's goal" % (len(over), len([n for n in fl if n in fp])))
    for name, a, b in over:
        print("  %-84s %10.1f %10.1f %7.2f" % (name[:84], a, b, b / a if a > 0 else 0))
# The clerk's day's memory: "MEMORY program kB, server private kB, server peak kB".
def memory(path):
    try:
        with open(path, errors="replace") as f:
            for line in f:
                if line.startswith("MEMORY\t"):
                    return [int(v) for v in line.split("\t")[1:4]]
    except OSError:
        pass
    return None
ml, mp = memory(os.path.join(out, "bench_clerkday.sqlite.txt")), memory(os.path.join(out, "bench_clerkday.postgresql.txt"))
if ml and mp:
    server = mp[0] + max(mp[1], 0)
    verdict = "met" if server <= 1.5 * ml[0] else "MISSED (over 1.5x the file's)"
    if verdict != "met":
        missed.append("clerk's day: memory")
    print("\nthe clerk's day's memory: the file's program %.1f MB; on the server the program %.1f MB and the books' "
          "server processes %s MB private (%s MB peak resident with the shared buffers touched): %.1f MB, %.2fx  %s" % (
              ml[0] / 1024, mp[0] / 1024, "%.1f" % (mp[1] / 1024) if mp[1] >= 0 else "unread",
              "%.1f" % (mp[2] / 1024) if mp[2] >= 0 else "unread", server / 1024, server / ml[0], verdict))
print("\nmissed: %d%s" % (len(missed), "".join("\n  " + m for m in missed)))
for prog in progs:
    for engine in ("sqlite", "postgresql"):
        print("\n---- %s on %s: summary" % (prog, engine))
        with open(os.path.join(out, "%s.%s.txt" % (prog, engine)), errors="replace") as f:
            text = f.read()
        # The summary follows the benchmark library's table.
        cut = text.rfind("\n---------")
        rest = text[text.find("\n", cut + 1) + 1:] if cut >= 0 else text
        lines = [l for l in rest.splitlines() if not l.startswith(("BM_", "  [", "Generating", "Copying", "ACT\t", "MEMORY\t", "This plugin"))]
        print("\n".join(lines))
EOF
