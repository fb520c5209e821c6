// The pictures a command line names and the paging between them, in process:
// which words are pictures, the natural order of a folder, and where each key
// and drop leads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/paging.h"
#include "host/picture_list.h"
#include "tests/support/program_runs.h"
#include "tests/support/test_support.h"

namespace {

using test_support::ScratchDir;
using Words = std::vector<std::string>;

TEST(NaturalOrder, NumbersCompareByValueAndLettersWithoutCase) {
    Words names = {"pic10.gif", "Pic2.gif", "pic1.gif",  "pic02.gif", "a.gif",
                   "B.gif",     "pic.gif",  "pic1b.gif", "pic1a.gif"};
    std::sort(names.begin(), names.end(), host::natural_less);
    EXPECT_EQ(names, (Words{"a.gif", "B.gif", "pic.gif", "pic1.gif", "pic1a.gif", "pic1b.gif",
                            "Pic2.gif", "pic02.gif", "pic10.gif"}));
    // A strict order: nothing before itself, and names alike but for case apart.
    EXPECT_FALSE(host::natural_less("pic2", "pic2"));
    EXPECT_NE(host::natural_less("PIC", "pic"), host::natural_less("pic", "PIC"));
    EXPECT_NE(host::natural_less("pic02", "pic2"), host::natural_less("pic2", "pic02"));
}

// A scratch folder: pictures a and b, a folder "pics" of three GIFs (any case
// of .gif) beside a text file and a subfolder, an empty folder, and a folder
// "twin" beside a picture "twin.gif".
struct Pictures {
    Pictures() {
        for (const char* name : {"a.gif", "b.gif", "twin.gif", "pics/x10.gif", "pics/x9.GIF",
                                 "pics/X1.Gif", "pics/sub/deep.gif", "twin/inside.gif"}) {
            std::string path = dir.file(name);
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            program_runs::write_picture(path);
        }
        test_support::write_file(dir.file("pics/notes.txt"), std::vector<uint8_t>{'x'});
        std::filesystem::create_directories(dir.file("empty"));
    }
    ScratchDir dir;
};

std::string names_of(const host::CommandPictures& gathered) {
    std::string names;
    for (const host::Picture& picture : gathered.pictures)
        names += picture.location.folder + picture.location.plax_name + " ";
    names += "|";
    for (const std::string& word : gathered.switches) names += " " + word;
    return names;
}

TEST(CommandPictures, LeadingPicturesAndFoldersThenPlaxsSwitches) {
    Pictures with;
    struct Case {
        Words words;
        std::string gathered;  // the pictures' folder and plain name, then | and the switches
    };
    for (const Case& c : std::vector<Case>{
             {{"a"}, "a |"},
             {{"a", "b", "/D8"}, "a b | /D8"},
             {{"a.gif", "B.GIF"}, "a B |"},
             {{"pics"}, "pics/X1 pics/x9 pics/x10 |"},
             {{"pics/", "a", "/M", "b"}, "pics/X1 pics/x9 pics/x10 a | /M b"},
             // The first word that names neither ends the pictures.
             {{"a", "nofile", "b"}, "a | nofile b"},
             {{"a", "/", "b"}, "a | / b"},
             // A picture is taken before a folder of the same name.
             {{"twin"}, "twin |"},
             {{"twin/"}, "twin/inside |"},
             // A folder without pictures is skipped; with none at all, every
             // word reaches PLAX as typed.
             {{"empty", "a"}, "a |"},
             {{"empty"}, "| empty"},
             {{"nofile", "a"}, "| nofile a"},
             {{"/D8", "a"}, "| /D8 a"},
             {{}, "|"},
         }) {
        std::string shown;
        for (const std::string& word : c.words) shown += word + " ";
        EXPECT_EQ(names_of(host::gather_pictures(c.words, "plax")), c.gathered) << shown;
    }
}

TEST(CommandPictures, AWordWithNoSecondSlashIsAlwaysPlaxs) {
    for (const char* word : {"/", "/?", "/D8", "/tmp", "/etc"})
        EXPECT_TRUE(host::plax_word(word)) << word;
    for (const char* word : {"/./tmp", "/tmp/", "pic", "a/b", "//"})
        EXPECT_FALSE(host::plax_word(word)) << word;
}

std::vector<host::Picture> pictures(size_t count) {
    std::vector<host::Picture> made;
    for (size_t i = 0; i < count; ++i)
        made.push_back(host::Picture{
            {"", "p" + std::to_string(i), false, "", false, host::PictureKind::gif, false}, "", "",
            nullptr});
    return made;
}

// Where a host key leads from each picture: the next one shown, or "-" for a
// key that does nothing (the run goes on).
TEST(Pager, HostKeysLeadToTheirPictureOrDoNothing) {
    using z100::HostKey;
    struct Case {
        HostKey key;
        bool loop;
        std::vector<std::string> from;  // from picture 0, 1, 2 of three
    };
    for (const Case& c : std::vector<Case>{
             {HostKey::page_down, false, {"1", "2", "-"}},
             {HostKey::right, false, {"1", "2", "-"}},
             {HostKey::page_up, false, {"-", "0", "1"}},
             {HostKey::left, false, {"-", "0", "1"}},
             {HostKey::home, false, {"-", "0", "0"}},
             {HostKey::end, false, {"2", "2", "-"}},
             {HostKey::page_down, true, {"1", "2", "0"}},
             {HostKey::page_up, true, {"2", "0", "1"}},
         }) {
        for (size_t from = 0; from < 3; ++from) {
            z100::Machine machine;
            host::Pager pager(machine, pictures(3), c.loop, "plax");
            for (size_t i = 0; i < from; ++i) pager.run_ended();
            ASSERT_EQ(pager.current(), from);
            machine.set_paced(true);
            std::optional<uint8_t> answer = pager.host_key(c.key);
            SCOPED_TRACE("key " + std::to_string(static_cast<int>(c.key)) + " from " +
                         std::to_string(from));
            if (c.from[from] == "-") {
                EXPECT_FALSE(answer);
                EXPECT_FALSE(pager.moving());
                EXPECT_TRUE(machine.clock().paced());
                continue;
            }
            // Escape ends the run, and a build-up under way is no longer paced.
            EXPECT_EQ(answer, z100::KEY_ESCAPE);
            EXPECT_FALSE(machine.clock().paced());
            pager.run_ended();
            EXPECT_FALSE(pager.finished());
            EXPECT_EQ(std::to_string(pager.current()), c.from[from]);
        }
    }
}

TEST(Pager, EscapeGoesOnUntilTheLastOrLoops) {
    z100::Machine machine;
    host::Pager once(machine, pictures(2), false, "plax");
    once.run_ended();
    EXPECT_EQ(once.current(), 1u);
    once.run_ended();
    EXPECT_TRUE(once.finished());
    host::Pager looping(machine, pictures(2), true, "plax");
    looping.run_ended();
    looping.run_ended();
    EXPECT_FALSE(looping.finished());
    EXPECT_EQ(looping.current(), 0u);
    // A single picture: no key pages anywhere, as with no paging at all.
    host::Pager single(machine, pictures(1), true, "plax");
    for (z100::HostKey key : {z100::HostKey::page_down, z100::HostKey::page_up, z100::HostKey::home,
                              z100::HostKey::end})
        EXPECT_FALSE(single.host_key(key));
}

TEST(Pager, DroppedPicturesComeNextInTheOrderDropped) {
    Pictures with;
    z100::Machine machine;
    host::Pager pager(machine, pictures(3), false, "plax");
    pager.run_ended();  // at p1
    EXPECT_EQ(pager.dropped(with.dir.file("b.gif")), z100::KEY_ESCAPE);
    EXPECT_EQ(pager.dropped(with.dir.file("pics")), z100::KEY_ESCAPE);
    EXPECT_FALSE(pager.dropped(with.dir.file("empty")));  // nothing there: said, no move
    std::string order;
    for (; !pager.finished(); pager.run_ended())
        order += pager.picture(pager.current()).location.plax_name + " ";
    EXPECT_EQ(order, "p1 b X1 x9 x10 p2 ");
}

}  // namespace
