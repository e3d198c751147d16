// #write and #read keep the game-data settings: the GMCP module list, the status rows and
// the hooks on game data.
#include <string>
#include <vector>

#include "aids/status_area.h"
#include "files/files_fixture.h"
#include "gamedata/gamedata.h"
#include "hooks/hooks.h"

namespace {

// Settings are typed as commands, written to a file, wiped by a client reset and read back, which
// checks both the text on disk and the state restored from it. The reset in the middle gives the
// read its meaning: without it the old settings would still be there to pass the checks. A second
// write after another reset covers the defaults.
TEST_F(files_test, write_and_read_keep_modules_status_rows_and_hooks) {
    type_line("#gmcp modules {Char 1, Room 1}");
    type_line("#status {1} {HP ${gmcp.Char.Vitals.hp} $hp}");
    type_line("#status {3} {Room: ${gmcp.Room.Info.name}}");
    type_line("#hook {gmcp Char.Vitals} {#if {${gmcp.Char.Vitals.hp} < 50} {say flee}}");
    type_line("#write {saved}");
    std::string file = read_file("saved");
    // The lines may stand in any order, but each must keep its ${...} and $hp unexpanded, or the
    // saved row would show one fixed value after a read.
    for (const char* line : {"#gmcp {modules} {Char 1, Room 1}\n", "#status {1} {HP ${gmcp.Char.Vitals.hp} $hp}\n",
                             "#status {3} {Room: ${gmcp.Room.Info.name}}\n",
                             "#hook {gmcp Char.Vitals} {#if {${gmcp.Char.Vitals.hp} < 50} {say flee}}\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " in " << file;
    reset_client();
    EXPECT_EQ(gamedata_modules(), gamedata_default_modules);
    type_line("#read {saved}");
    EXPECT_EQ(gamedata_modules(), (std::vector<std::string>{"Char 1", "Room 1"}));
    EXPECT_EQ(status_area_text(1), "HP ${gmcp.Char.Vitals.hp} $hp");
    EXPECT_EQ(status_area_text(2), "");
    EXPECT_EQ(status_area_text(3), "Room: ${gmcp.Room.Info.name}");
    const list_entry* hook = list_find(hooks_of(nullptr), "gmcp Char.Vitals");
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->value, "#if {${gmcp.Char.Vitals.hp} < 50} {say flee}");
    // The default module list is not written.
    reset_client();
    type_line("#write {plain}");
    EXPECT_EQ(read_file("plain").find("#gmcp"), std::string::npos);
}

}  // namespace
