#!/usr/bin/env bash
# The layer check on a scratch copy of the engine's and the game's trees: it passes on the tree as it is and fails,
# naming the file, on each planted include that breaks the order; an include the order allows
# keeps it passing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh() {
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree"
    cp -r "$repo/Core" "$repo/Platform" "$repo/Driver" "$repo/Engine" "$repo/DebugUtility" "$repo/Quarn" \
        "$repo/Vesk" "$repo/tools" "$scratch/tree/"
}

failures=0
# expect <pass|fail> <what> <file> <include line> [<file> <include line>]...: the includes planted,
# each at the end of its file, or at its top where the file is given as ^<file>; a failure must
# name the first file.
expect() {
    local want=$1 what=$2 file=${3#^}
    shift 2
    fresh
    while [ $# -ge 2 ]; do
        if [ -n "$1" ]; then
            local at="$scratch/tree/${1#^}"
            mkdir -p "$(dirname "$at")"
            if [ "${1:0:1}" = "^" ]; then
                { printf '%s\n' "$2"; cat "$at"; } > "$at.new" && mv "$at.new" "$at"
            else
                printf '%s\n' "$2" >> "$at"
            fi
        fi
        shift 2
    done
    local out rc=0
    out=$(bash "$repo/scripts/core-layers.sh" "$scratch/tree" 2>&1) || rc=$?
    if [ "$want" = pass ] && [ $rc -ne 0 ]; then
        echo "FAIL: $what: the check failed:"; echo "$out"; failures=$((failures + 1))
    elif [ "$want" = fail ] && { [ $rc -eq 0 ] || ! grep -q "^$file:" <<<"$out"; }; then
        echo "FAIL: $what: the check did not name $file (exit $rc):"; echo "$out"; failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

expect pass "the tree as it is" "" ""
expect fail "Core includes Engine/" Core/base/Types.h '#include "Engine/Game/g_World.h"'
expect fail "Core includes a driver" Core/da/da_Tree.h '#include "Driver/Input/input_Keyboard.h"'
expect fail "Core includes the platform layer" Core/io/io_FileSystem.h '#include "Platform/sdl/window_Sdl.h"'
expect fail "a driver includes the game world" Driver/Input/input_System.h '#include "Engine/Game/g_World.h"'
expect fail "the platform layer includes the shell" Platform/posix/Timer_posix.cpp '#include "_MainPC/Shell.h"'
expect fail "a driver includes the game" Driver/Input/input_System.h '#include "Vesk/vesk_App.h"'
expect fail "the application core includes the console" Core/app/g_Module.h '#include "Core/shell/g_Console.h"'
expect fail "the application core includes script" Core/app/g_Application.h '#include "Core/script/script_Environment.h"'
expect fail "the shader translator includes a driver" Engine/ShaderLang/sl_Parser.h '#include "Driver/RHI-Common/rhi_Module.h"'
expect pass "a driver includes the shader translator" Driver/Input/input_System.h '#include "Engine/ShaderLang/sl_Parser.h"'
expect pass "the console includes the script environment" Core/shell/g_Console.h '#include "Core/script/script_Environment.h"'
# The game's layers.
expect fail "the engine includes the game" Engine/Game/g_World.h '#include "Vesk/app/vesk_App.h"'
expect fail "the engine includes the shared gameplay layer" Engine/Game/g_World.h '#include "Quarn/quarn_Game.h"'
expect fail "the debug utilities include the game" DebugUtility/dbg_Dashboard.h '#include "Quarn/quarn_Game.h"'
expect fail "the tools include the game" tools/ToolSupport.h '#include "Vesk/tuning/vesk_ParamDB.h"'
expect pass "the tools include the build number" tools/ToolSupport.h '#include "Core/app/app_BuildNumber.h"'
expect fail "the shared gameplay layer includes the game" Quarn/quarn_Game.h '#include "Vesk/behaviours/vesk_BehaviourState.h"'
expect fail "the shared gameplay layer includes the debug utilities" Quarn/quarn_Game.cpp '#include "DebugUtility/dbg_Dashboard.h"'
expect fail "the game includes the executable" Vesk/app/vesk_App.cpp '#include "_MainPC/Shell.h"'
expect fail "a game source reaches the SDL window" Vesk/app/vesk_AppSettings.cpp '#include "Platform/sdl/window_Sdl.h"'
expect fail "the shared gameplay layer reaches the GL device" Quarn/quarn_Game.cpp '#include "Platform/gl/gl_Device.h"'
expect fail "a game header includes the store platform" Vesk/online/ScoreBoardSteam.h '#include "Platform/store/store_Platform.h"'
expect pass "a game source calls the store platform" Vesk/online/_steam.cpp '#include "Platform/store/store_Platform.h"'
expect pass "a game source calls the HTTP client" Vesk/app/vesk_App.cpp '#include "Platform/http/http_Client.h"'
expect pass "the game includes the debug utilities" Vesk/app/vesk_App.cpp '#include "DebugUtility/dbg_Dashboard.h"'
expect fail "a game source outside online/ calls the store platform" Vesk/app/vesk_App.cpp '#include "Platform/store/store_Platform.h"'
# Vesk's folders.
expect fail "the application includes the mission stage" Vesk/app/vesk_App.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "the application includes a menu stage" Vesk/app/vesk_App.cpp '#include "Vesk/menus/vesk_App_MainMenu.h"'
expect fail "the parts include the behaviours" Vesk/parts/vesk_PartClasses.cpp '#include "Vesk/behaviours/vesk_BehaviourState.h"'
expect fail "the save services include the application" Vesk/save/vesk_Common.h '#include "Vesk/app/vesk_App.h"'
expect fail "the tuning includes the save services" Vesk/tuning/vesk_ParamDB.h '#include "Vesk/save/vesk_Common.h"'
expect fail "the store client includes the application" Vesk/online/vesk_Leaderboard.h '#include "Vesk/app/vesk_GameMode.h"'
expect fail "a folder outside the tier list" Vesk/extra/vesk_Extra.h '#include "Vesk/tuning/vesk_ParamDB.h"'
expect pass "the mission stage includes the application" Vesk/mission/vesk_Mission.cpp '#include "Vesk/app/vesk_App.h"'
expect pass "the behaviours include the parts" Vesk/behaviours/vesk_BehaviourState.h '#include "Vesk/parts/vesk_BehaviourOps.h"'
expect pass "the save services include the tuning" Vesk/save/vesk_Common.h '#include "Vesk/tuning/vesk_ParamDB.h"'
expect fail "a mission part's source includes the stage" Vesk/mission/vesk_MissionTutorial.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "a mission part's header includes the stage" Vesk/mission/vesk_ScoreCalc.h '#include "Vesk/mission/vesk_App_Mission.h"'
expect pass "a source of the stage includes the stage" Vesk/mission/vesk_MissionEnd.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect pass "the stage's owners include the stage" Vesk/mission/vesk_MissionOwners.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect pass "the probe the tests read the stage through includes it" Vesk/mission/vesk_MissionProbe.h '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "the rules include the stage" Vesk/mission/vesk_MissionRules.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "a source of the rules without a header of its own includes the stage" \
    Vesk/mission/vesk_MissionCollision.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "a source of aim and heat without a header of its own includes the stage" \
    Vesk/mission/vesk_MissionHeat.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "a header the parts share includes the stage" Vesk/mission/vesk_FlagByte.h \
    '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "a new part's source opening with its own header includes the stage" \
    Vesk/mission/vesk_MissionNew.cpp '#include "Vesk/mission/vesk_MissionNew.h"' \
    Vesk/mission/vesk_MissionNew.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
# A part's source is a part's by its name, whatever it opens with.
for part in vesk_MissionCollision vesk_MissionDamage vesk_MissionTutorial vesk_ScoreCalc; do
    expect fail "a part's source opening with the stage's header ($part)" \
        "^Vesk/mission/$part.cpp" '#include "Vesk/mission/vesk_App_Mission.h"'
done
expect fail "a new source off the stage's list opening with its header" \
    Vesk/mission/vesk_MissionNew.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect pass "a source of the stage opening with its header" \
    ^Vesk/mission/vesk_MissionEnd.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "a mission part includes the probe" Vesk/mission/vesk_MissionTutorial.cpp \
    '#include "Vesk/mission/vesk_MissionProbe.h"'
expect fail "a source of the stage includes the probe" Vesk/mission/vesk_MissionEnd.cpp \
    '#include "Vesk/mission/vesk_MissionProbe.h"'
expect fail "the menus include the probe" Vesk/menus/vesk_WorldMapStage.cpp '#include "Vesk/mission/vesk_MissionProbe.h"'
expect pass "the menus include the mission stage" Vesk/menus/vesk_WorldMapStage.cpp '#include "Vesk/mission/vesk_App_Mission.h"'
expect fail "the menus and the mission stage include each other" \
    Vesk/menus/vesk_WorldMapStage.cpp '#include "Vesk/mission/vesk_App_Mission.h"' \
    Vesk/mission/vesk_MissionEnd.cpp '#include "Vesk/menus/vesk_WorldMapStage.h"'
expect fail "the parts and the save services include each other" \
    Vesk/save/vesk_Common.h '#include "Vesk/parts/vesk_BehaviourOps.h"' \
    Vesk/parts/vesk_PartClasses.cpp '#include "Vesk/save/vesk_Common.h"'
# Includes in angle brackets and includes that climb.
expect fail "Core includes Engine/ in angle brackets" Core/base/Types.h '#include <Engine/Game/g_World.h>'
expect fail "the engine includes the game in angle brackets" Engine/Game/g_World.h '#include <Vesk/app/vesk_App.h>'
expect fail "the parts include the behaviours in angle brackets" Vesk/parts/vesk_PartClasses.cpp '#include <Vesk/behaviours/vesk_BehaviourState.h>'
expect pass "a library header in angle brackets" Vesk/app/vesk_App.cpp '#include <gtest/gtest.h>'
expect fail "a game source climbs to the application" Vesk/mission/vesk_MissionEnd.cpp '#include "../app/vesk_App.h"'
expect fail "a Core header climbs to a folder of its tier" Core/math/Curve.h '#include "../base/Array.h"'
expect fail "a driver climbs to the game in angle brackets" Driver/Input/input_System.h '#include <Vesk/../Vesk/app/vesk_App.h>'

if [ $failures -ne 0 ]; then
    echo "$failures failed"; exit 1
fi
echo "all layer cases as expected"
