# Shared opening of the dice game's window tests: sourced by a script called as
#
#   script PARTYGAME RECORD_DUMP OUTPUT_DIR
#
# It starts the program with closed servers and host events logged, opens the dice game from the
# home menu and leaves the number of throws in the record store in $before. records() counts them
# again. Everything of desktop_test_lib.sh (tap, shot_until, ...) is there for the script after.

program=$1
dump=$2
out=$3

. "$(dirname "${BASH_SOURCE[0]}")/../../kit/host/desktop_test_lib.sh"

use_closed_servers
export PARTYGAME_HOST_EVENTS=1

home="$out/home/app"
start_app "$program" "$home"

records() { "$dump" "$home" | wc -l; }

# The home menu, then the dice game: its yellow play button under the cup.
shot_until 1-home.png 187 250 "182,28,34" 40
check_shot 1-home.png 187 250 "182,28,34"
tap 187 216
shot_until 2-dice-game.png 281 486 "246,183,50"
before=$(records)
