#!/usr/bin/env bash
# Lists every include that breaks the order of the engine's lower layers or of the game's layers;
# exits 1 when there is one (ctest runs it as "core_layers").
#
# 1. Core's sub-areas build in this order, and a file includes only its own tier and the ones below:
#   0 base, log, math  containers, strings, names, the interfaces of the OS services, allocators,
#                      streams and the lock; assertions, the log and errors; vectors, matrices, curves
#                      (one area in three folders: they include each other)
#   1 mem              the heap, the allocators, the region allocator and the string pools on it
#   2 mt               threads, events, semaphores, the thread pool
#   3 io               files, archives, memory streams, decompression
#   4 da               data trees, reflection, parsers and writers, the Core object
#   5 rc               resources, packages, the resource cache
#   6 app              the application core: modules and the module manager, the application base
#                      and its stages, the game clock and timer, the command line, localization,
#                      the input listener interfaces
#   7 script           the Lua scripting layer (a module)
#   8 shell            what runs script or the modules: the console, the core's start-up, update
#                      and shutdown, and the main loop that drives them
# 2. Below the game: no file of Core/, Platform/ or Driver/ includes anything of Engine/, _MainPC/,
#    Quarn/, Vesk/ or DebugUtility/, and Core/ includes nothing of Platform/ or Driver/. The two
#    Engine/ areas the render interface builds on, the shader translator (Engine/ShaderLang/) and the
#    image codecs (Engine/Utility/Image/), stand below the drivers: Driver/ may include them, and
#    they include nothing but Core/ and themselves.
# 3. The game's layers: the engine (Engine/ and DebugUtility/) and the content tools (tools/)
#    include nothing of the game (Quarn/, Vesk/, _MainPC/); the shared gameplay layer Quarn/
#    includes nothing of Vesk/, DebugUtility/ or _MainPC/; Vesk/ includes nothing of _MainPC/ (the
#    executable builds on the game, not the other way). A game folder reaches no platform backend (Platform/sdl/, gl/, d3d11/, posix/, spine/):
#    the window is the application's display operations; only the platform's services, the HTTP
#    client and the store (Platform/http/, Platform/store/), are called, and from sources only,
#    never from a game header; the store only from Vesk/online/.
# 4. Vesk's folders build in this order, and a file includes only its own tier and the ones below;
#    two folders of one tier never include each other both ways:
#   0 tuning, world    parameter records and database, camera configurations; the player's shared
#                      state
#   1 save, parts      save services, save data, settings, levels, zones; entity parts, their
#                      descriptions, their operation table and registration
#   2 behaviours,      the behaviours; the store client and the leaderboards
#     online
#   3 app              the application, skin, 2D canvas, post effect, notifications
#   4 menus, mission   the main menu, its pages and the world map; the mission stage and its parts
#    Inside mission/, the stage's own files are those the list mission_stage below names: its header
#    (vesk_App_Mission.h), the owners that answer for it, the probe the tests read it through, and
#    its sources. Every other file there is a part's (the tutorial, the boss fight, aim and heat,
#    the overlay, the HUD, the score calculator, the fly camera, the rules, with every source of
#    theirs, and the small headers they share), whatever it includes first: it sits behind its
#    Owner interface and never includes the stage's header. A new source of the stage goes on the
#    list. No file of Vesk/ includes the probe
#    (vesk_MissionProbe.h): the tests and the executable's scripted pilots read the stage through
#    it, the game's own code never does.
# 5. Every include of the trees names its file from the repository's root: one that climbs with
#    ".." is refused, and one in angle brackets is checked as a quoted one.
# Usage: core-layers.sh [repository root]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

tiers="base=0 log=0 math=0 mem=1 mt=2 io=3 da=4 rc=5 app=6 script=7 shell=8"
lower_engine="Engine/ShaderLang/ Engine/Utility/Image/"

# One pass over every include of the trees, quoted or in angle brackets: "<file>:<line>:<text>".
includes() {
    local dirs=()
    for d in "$@"; do [ -d "$d" ] && dirs+=("$d"); done
    [ ${#dirs[@]} -gt 0 ] || return 0
    grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.cpp' --include='*.c' \
         '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${dirs[@]}" || true
}

# What both checks read of a line "<file>:<line>:<text>": the including file, its line, the include
# text and target, and the top folders of both. False when the line names no file, or names in angle
# brackets one outside the repository's trees (a system or library header); an include of our trees
# in angle brackets is checked as a quoted one. climbs() refuses an include that climbs with "..":
# every file is named from the repository's root, so that the checks see where it lies.
include_awk='
function parse(    parts) {
    split($0, parts, ":")
    file = parts[1]; line = parts[2]
    text = substr($0, length(file) + length(line) + 3)
    if (match(text, /"[^"]*"/)) {
        target = substr(text, RSTART + 1, RLENGTH - 2)
    } else if (match(text, /<[^>]*>/)) {
        target = substr(text, RSTART + 1, RLENGTH - 2)
        if (target !~ /^(Core|Platform|Driver|Engine|DebugUtility|Quarn|Vesk|_MainPC)\//) return 0
    } else {
        return 0
    }
    split(file, path, "/"); top = path[1]
    split(target, tpath, "/"); ttop = tpath[1]
    return 1
}
function climbs() {
    if (target !~ /(^|\/)\.\.(\/|$)/) return 0
    report("an include climbs with ..")
    return 1
}
# Notes an include from one folder to another of the same tier; both_ways() then reports every two
# folders that include each other (each direction by its first line): the two would be one tier in
# all but name, and neither could be built or read without the other.
function same_tier(area, dest) {
    if (area != dest && !((area, dest) in across)) across[area, dest] = file ":" line ": " text
}
function both_ways(prefix,    key, pair, a, b) {
    for (key in across) {
        split(key, pair, SUBSEP); a = pair[1]; b = pair[2]
        if (a > b || !((b, a) in across)) continue
        print across[a, b] " (" prefix a " and " prefix b " include each other)"
        print across[b, a] " (" prefix b " and " prefix a " include each other)"
        broken += 2
    }
}
# Reads the tier list "<folder>=<tier> ..." into tier[] and names every folder of the top folder
# top (its sub-folders given as "<top>/<folder>/ ...") that the list leaves out.
function read_tiers(tiers, dirs, top,    n, i, pairs, kv, folders, area) {
    n = split(tiers, pairs, " ")
    for (i = 1; i <= n; ++i) { split(pairs[i], kv, "="); tier[kv[1]] = kv[2] + 0 }
    n = split(dirs, folders, " ")
    for (i = 1; i <= n; ++i) {
        area = folders[i]; sub("^" top "/", "", area); sub(/\/$/, "", area)
        if (!(area in tier)) { print "not in the tier list: " top "/" area " (add it to scripts/core-layers.sh)"; bad = 1 }
    }
}
function report(why) {
    sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", text)
    print file ":" line ": " why ": " text
    ++broken
}'

includes Core/ Platform/ Driver/ $lower_engine |
awk -v tiers="$tiers" -v lower="$lower_engine" -v dirs="$(ls -d Core/*/ 2>/dev/null | tr '\n' ' ')" "$include_awk"'
BEGIN {
    read_tiers(tiers, dirs, "Core")
    nlower = split(lower, lowers, " ")
}
function in_lower(path,    i) {
    for (i = 1; i <= nlower; ++i) if (index(path, lowers[i]) == 1) return lowers[i]
    return ""
}
{
    if (!parse() || climbs()) next

    own = in_lower(file)
    if (own != "") {
        # The shader translator and the image codecs: Core/ and themselves only.
        if (ttop == "Core" || index(target, own) == 1 || index(target, "/") == 0) next
        report(own " includes what is not Core/")
        next
    }
    if (ttop == "Engine" || ttop == "_MainPC" || ttop == "Quarn" || ttop == "Vesk" || ttop == "DebugUtility") {
        if (top == "Driver" && in_lower(target) != "") next
        report(top "/ includes " ttop "/")
        next
    }
    if (top != "Core") next
    if (ttop == "Platform" || ttop == "Driver") { report("Core/ includes " ttop "/"); next }
    if (ttop != "Core") next
    area = path[2]; dest = tpath[2]
    if (!(area in tier)) next
    if (!(dest in tier)) { print file ":" line ": includes Core/" dest ", which is not in the tier list"; bad = 1; next }
    if (tier[dest] > tier[area]) report(area " includes " dest)
}
END {
    if (broken > 0 || bad) { print broken + 0 " include(s) against the layer order"; exit 1 }
    print "Core\047s sub-areas include nothing above their tier, and nothing below the game includes the game"
}' || lower_rc=$?

game_services="Platform/http/ Platform/store/"
# The stage's own files of Vesk/mission/, by name without the extension.
mission_stage="vesk_App_Mission vesk_MissionOwners vesk_MissionProbe vesk_Mission vesk_MissionDashboard
    vesk_MissionEnd vesk_MissionInput vesk_MissionPause vesk_MissionPlayer vesk_MissionRender vesk_MissionStart
    vesk_MissionUpdate"
vesk_tiers="tuning=0 world=0 save=1 parts=1 behaviours=2 online=2 app=3 menus=4 mission=4"
includes Engine/ DebugUtility/ Quarn/ Vesk/ tools/ |
awk -v lower="$lower_engine" -v services="$game_services" -v tiers="$vesk_tiers" \
    -v dirs="$(ls -d Vesk/*/ 2>/dev/null | tr '\n' ' ')" -v stage="$mission_stage" "$include_awk"'
BEGIN {
    nlower = split(lower, lowers, " ")
    nservices = split(services, service, " ")
    read_tiers(tiers, dirs, "Vesk")
    nstage = split(stage, stage_names, /[[:space:]]+/)
    for (i = 1; i <= nstage; ++i) stage_file["Vesk/mission/" stage_names[i]] = 1
}
# A mission part: a file of Vesk/mission/ whose name is not on the stage\047s list.
function mission_part(path,    base) {
    if (index(path, "Vesk/mission/") != 1) return 0
    base = path; sub(/\.[^.\/]*$/, "", base)
    return !(base in stage_file)
}
function starts(path, list, n,    i) {
    for (i = 1; i <= n; ++i) if (index(path, list[i]) == 1) return 1
    return 0
}
{
    if (!parse()) next
    # The areas below the drivers are the first check\047s.
    if (starts(file, lowers, nlower) || climbs()) next
    if (top == "Engine" || top == "DebugUtility") {
        if (ttop == "Quarn" || ttop == "Vesk" || ttop == "_MainPC") report("the engine includes the game (" ttop "/)")
        next
    }
    if (top == "tools") {
        if (ttop == "Quarn" || ttop == "Vesk" || ttop == "_MainPC") report("the tools include the game (" ttop "/)")
        next
    }
    if (top == "Quarn" && (ttop == "Vesk" || ttop == "DebugUtility" || ttop == "_MainPC")) {
        report("Quarn/ includes " ttop "/")
        next
    }
    if (top == "Vesk" && ttop == "_MainPC") { report("Vesk/ includes _MainPC/"); next }
    if (target == "Vesk/mission/vesk_App_Mission.h" && mission_part(file)) {
        report("a mission part includes the stage")
        next
    }
    if (target == "Vesk/mission/vesk_MissionProbe.h" && top == "Vesk") {
        report("the game includes the probe the tests read the stage through")
        next
    }
    if (top == "Vesk" && ttop == "Vesk" && path[3] != "") {
        area = path[2]; dest = tpath[2]
        if (!(area in tier)) { print file ":" line ": Vesk/" area " is not in the tier list"; bad = 1; next }
        if (!(dest in tier)) { print file ":" line ": includes Vesk/" dest ", which is not in the tier list"; bad = 1; next }
        if (tier[dest] > tier[area]) report("Vesk/" area " includes Vesk/" dest)
        else if (tier[dest] == tier[area]) same_tier(area, dest)
        next
    }
    if (ttop == "Platform") {
        if (file ~ /\.(h|hpp|inl)$/) report("a game header includes Platform/")
        else if (!starts(target, service, nservices)) report(top "/ reaches a platform backend")
        else if (index(target, "Platform/store/") == 1 && !(top == "Vesk" && path[2] == "online"))
            report("the store platform is reached from Vesk/online/ only")
    }
}
END {
    both_ways("Vesk/")
    if (broken > 0 || bad) { print broken + 0 " include(s) against the game\047s layers"; exit 1 }
    print "the engine and the tools include nothing of the game, Quarn/ nothing of Vesk/, Vesk/ nothing of the executable, a Vesk folder nothing above its tier, and the game no platform backend"
}' || game_rc=$?
[ "${lower_rc:-0}" -eq 0 ] && [ "${game_rc:-0}" -eq 0 ]
