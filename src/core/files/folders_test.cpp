#include "core/files/folders.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

void make_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path().empty() ? fs::path(".") : p.parent_path());
  test::write_file(p, bytes);
}

TEST(Folders, ExistenceTests) {
  make_file("a.txt", "x");
  fs::create_directory("sub");
  EXPECT_TRUE(file_exists("a.txt"));
  EXPECT_TRUE(file_exists("a.txt  "));
  EXPECT_FALSE(file_exists("sub"));
  EXPECT_FALSE(file_exists("b.txt"));
  EXPECT_FALSE(file_exists(""));
  EXPECT_TRUE(folder_exists("sub"));
  EXPECT_TRUE(folder_exists(".\\sub"));
  EXPECT_FALSE(folder_exists("a.txt"));
  EXPECT_TRUE(folder_exists_or_create("new"));
  EXPECT_TRUE(fs::is_directory("new"));
  EXPECT_FALSE(folder_exists_or_create("no/parent"));  // one level only
}

TEST(Folders, MakeFolderTreePartByPart) {
  fs::create_directory("x");
  const std::string root = test::temp_dir().string();
  std::string path = root + "/x/y/z";
  EXPECT_EQ(make_folder_tree(path, true), 2);
  EXPECT_TRUE(fs::is_directory(root + "/x/y/z"));
  EXPECT_EQ(make_folder_tree(path, true), 0);  // all exist

  // Quotes are stripped in place; both separators count.
  std::string quoted = "'p\\q/r'";
  EXPECT_EQ(make_folder_tree(quoted, true), 2);
  EXPECT_EQ(quoted, "p\\q/r");
  EXPECT_TRUE(fs::is_directory("p/q/r"));

  // Without create nothing is made: the last part reports that it is missing.
  std::string absent = "m/n";
  EXPECT_EQ(make_folder_tree(absent, false), 1);
  EXPECT_FALSE(fs::exists("m"));
}

TEST(Folders, MakeFolderTreeOnThePathItself) {
  struct Case {
    const char* name;
    bool exists, non_empty, create, remove;
    int32_t status;
    bool exists_after;
  };
  const Case cases[] = {
      {"e1", true, false, true, false, 0, true},     // exists
      {"e2", true, false, true, true, 2, true},      // removed, then made again
      {"e3", true, false, false, true, 3, false},    // removed
      {"e4", true, true, false, true, -3, true},     // not empty: cannot be removed
      {"e5", true, true, true, true, -3, true},      // still there, so not made again
      {"m1", false, false, false, false, 1, false},  // missing
      {"m2", false, false, true, false, 2, true},    // missing, made
  };
  for (const Case& c : cases) {
    if (c.exists) fs::create_directory(c.name);
    if (c.non_empty) make_file(fs::path(c.name) / "f", "x");
    std::string p = c.name;
    EXPECT_EQ(make_folder_tree(p, c.create, c.remove, false), c.status) << c.name;
    EXPECT_EQ(fs::is_directory(c.name), c.exists_after) << c.name;
  }
  std::string orphan = "no_parent/child";
  EXPECT_EQ(make_folder_tree(orphan, true, false, false), -1);
}

TEST(Folders, CopyFolderTreeOverwritesReadOnlyFilesAndSkipsDotEntries) {
  make_file("src/a.txt", "new a");
  make_file("src/.git/HEAD", "ref");
  make_file("src/.hidden", "h");
  make_file("src/sub/b.txt", "bee");
  make_file("src/sub/deep/c.bin", std::string("\0\1\2", 3));
  make_file("dst/a.txt", "old");
  fs::permissions("dst/a.txt", fs::perms::owner_read | fs::perms::group_read);

  EXPECT_EQ(copy_folder_tree("src", "dst"), 0);
  EXPECT_EQ(test::read_file("dst/a.txt"), "new a");
  EXPECT_EQ(test::read_file("dst/sub/b.txt"), "bee");
  EXPECT_EQ(test::read_file("dst/sub/deep/c.bin"), std::string("\0\1\2", 3));
  EXPECT_FALSE(fs::exists("dst/.git"));
  EXPECT_FALSE(fs::exists("dst/.hidden"));
  EXPECT_NE(fs::status("dst/a.txt").permissions() & fs::perms::owner_write, fs::perms::none);

  // A fresh target is made; a backslash path opens too.
  EXPECT_EQ(copy_folder_tree("src\\sub", "copy"), 0);
  EXPECT_EQ(test::read_file("copy/deep/c.bin"), std::string("\0\1\2", 3));
}

TEST(Folders, CopyFolderTreeStatuses) {
  make_file("file.txt", "x");
  EXPECT_EQ(copy_folder_tree("missing", "t1"), 2);
  EXPECT_EQ(copy_folder_tree("missing/deeper", "t2"), 3);
  EXPECT_EQ(copy_folder_tree("file.txt", "t3"), 3);
  EXPECT_FALSE(fs::exists("t1"));
  fs::create_directory("empty");
  EXPECT_EQ(copy_folder_tree("empty", "t4"), 0);
  EXPECT_TRUE(fs::is_directory("t4"));
  // A target whose folder is missing cannot be made: its files have no path to go to (3), and
  // the failure is not the "nothing found" of an empty search (2).
  make_file("full/a.txt", "a");
  EXPECT_EQ(copy_folder_tree("full", "no/t5"), 3);
  EXPECT_FALSE(fs::exists("no"));
}

TEST(Folders, CopyDoesNotFollowLinksToFolders) {
  make_file("outside/big.txt", "x");
  make_file("src/a.txt", "a");
  fs::create_directory_symlink(test::temp_dir() / "outside", "src/link");
  EXPECT_EQ(copy_folder_tree("src", "dst"), 0);
  EXPECT_TRUE(fs::is_symlink("dst/link"));
  EXPECT_EQ(fs::read_symlink("dst/link"), test::temp_dir() / "outside");
}

TEST(Folders, CountEntries) {
  make_file("f/a.txt", "");
  make_file("f/b.txt", "");
  make_file("f/.hidden", "");
  fs::create_directories("f/sub/inner");
  fs::create_directory("f/.git");
  fs::create_directory("empty");
  make_file("file.txt", "");
  struct Case {
    const char* folder;
    int32_t status, folders, files;
  };
  const Case cases[] = {
      {"f", 0, 1, 2},
      {"empty", 0, 0, 0},
      {"file.txt", 3, 0, 0},
      {"missing", 2, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t folders = -5;
    int32_t files = -5;
    EXPECT_EQ(count_folder_entries(c.folder, folders, files), c.status) << c.folder;
    EXPECT_EQ(folders, c.folders) << c.folder;
    EXPECT_EQ(files, c.files) << c.folder;
  }
}

TEST(Folders, ListFilesAndSubFoldersSortedByName) {
  make_file("d/b.txt", "");
  make_file("d/a.txt", "");
  make_file("d/C.txt", "");
  fs::create_directory("d/.git");
  fs::create_directory("d/sub");
  fs::create_directory("d/Zed");
  std::vector<std::string> files;
  std::vector<std::string> folders;
  EXPECT_EQ(list_folder_files("d", files), 0);
  EXPECT_EQ(files, (std::vector<std::string>{"C.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(list_sub_folders("d", folders), 0);
  EXPECT_EQ(folders, (std::vector<std::string>{"Zed", "sub"}));

  // Nothing found: the output is left as it was.
  fs::create_directory("empty");
  std::vector<std::string> kept{"keep"};
  EXPECT_EQ(list_folder_files("empty", kept), 0);
  EXPECT_EQ(list_sub_folders("empty", kept), 0);
  EXPECT_EQ(list_sub_folders("d/sub", kept), 0);
  EXPECT_EQ(kept, (std::vector<std::string>{"keep"}));

  EXPECT_EQ(list_folder_files("d/a.txt", kept), 3);
  EXPECT_EQ(list_sub_folders("d/a.txt", kept), 3);
  EXPECT_EQ(kept, (std::vector<std::string>{"keep"}));
}

TEST(Folders, DeleteFiles) {
  make_file("a.txt", "a");
  make_file("b.txt", "b");
  fs::create_directory("sub");
  EXPECT_EQ(delete_file("a.txt"), 0);
  EXPECT_FALSE(fs::exists("a.txt"));
  const int32_t missing = delete_file("a.txt");
  EXPECT_NE(missing, 0);
  EXPECT_NE(delete_file("sub"), 0);
  EXPECT_TRUE(fs::is_directory("sub"));

  const std::vector<std::string> names{"b.txt", "a.txt"};
  EXPECT_EQ(delete_listed_files(names), missing);  // b deleted, a missing
  EXPECT_FALSE(fs::exists("b.txt"));
  make_file("c.txt", "c");
  const std::vector<std::string> one{"c.txt"};
  EXPECT_EQ(delete_listed_files(one), 0);
}

TEST(Folders, DeleteTwoFilesInFolderTree) {
  for (const char* dir : {"t", "t/s1", "t/s1/s2", "t/.git"}) {
    make_file(fs::path(dir) / "r.txt", "r");
    make_file(fs::path(dir) / "s.txt", "s");
    make_file(fs::path(dir) / "keep.txt", "k");
  }
  EXPECT_EQ(delete_two_files_in_folder_tree("t", "r.txt", "s.txt"), 0);
  for (const char* dir : {"t", "t/s1", "t/s1/s2"}) {
    EXPECT_FALSE(fs::exists(fs::path(dir) / "r.txt")) << dir;
    EXPECT_FALSE(fs::exists(fs::path(dir) / "s.txt")) << dir;
    EXPECT_TRUE(fs::exists(fs::path(dir) / "keep.txt")) << dir;
  }
  EXPECT_TRUE(fs::exists("t/.git/r.txt"));  // dot folders are not searched
  EXPECT_EQ(delete_two_files_in_folder_tree("missing", "r.txt", "s.txt"), 3);
}

TEST(Folders, IdenticalFiles) {
  make_file("a", "same bytes");
  make_file("b", "same bytes");
  make_file("c", "same bytez");
  make_file("d", "same bytes!");
  make_file("e", "");
  make_file("f", "");
  EXPECT_TRUE(files_are_identical("a", "b"));
  EXPECT_FALSE(files_are_identical("a", "c"));
  EXPECT_FALSE(files_are_identical("a", "d"));
  EXPECT_TRUE(files_are_identical("e", "f"));
  ConsoleCapture cap;
  EXPECT_THROW(files_are_identical("a", "missing"), ProcessStop);
  EXPECT_EQ(cap.text(), " Error opening file: missing\n");
}

TEST(Folders, IdenticalFilesStopOnAFolder) {
  // A folder has no bytes to compare: two different folders were reported identical.
  fs::create_directory("d1");
  fs::create_directory("d2");
  make_file("d1/x", "abc");
  make_file("empty", "");
  const struct {
    const char* first;
    const char* second;
    const char* message;
  } cases[] = {
      {"d1", "d2", " Error opening file: d1\n"},
      {"empty", "d1", " Error opening file: d1\n"},
  };
  for (const auto& c : cases) {
    ConsoleCapture cap;
    EXPECT_THROW(files_are_identical(c.first, c.second), ProcessStop) << c.first << " " << c.second;
    EXPECT_EQ(cap.text(), c.message);
  }
  // Bytes that cannot be read are no bytes that compare equal: the memory of the process at
  // offset 0 opens with size 0 and gives an input error when read.
  if (std::FILE* probe = std::fopen("/proc/self/mem", "rb")) {
    std::fclose(probe);
    ConsoleCapture cap;
    EXPECT_THROW(files_are_identical("/proc/self/mem", "empty"), ProcessStop);
    EXPECT_EQ(cap.text(), " Error reading file: /proc/self/mem\n");
  }
}

TEST(Folders, MatrixAndVectorTextFiles) {
  // Rows (1, 2, 3) and (-4, 0.5, 1e-7), stored column after column.
  const std::vector<double> m{1.0, -4.0, 2.0, 0.5, 3.0, 1e-7};
  write_matrix_to_text_file("m.txt", m, 2, 3);
  EXPECT_EQ(test::read_file("m.txt"),
            "   0.100000E+01\t   0.200000E+01\t   0.300000E+01\t\n"
            "  -0.400000E+01\t   0.500000E+00\t   0.100000E-06\t\n");

  write_vector_to_text_file("v.txt", std::vector<double>{2.5, -1e10});
  EXPECT_EQ(test::read_file("v.txt"), "   0.250000E+01\n  -0.100000E+11\n");

  // A row of 10001 values goes on over a second line.
  const std::vector<double> wide(10001, 1.0);
  write_matrix_to_text_file("w.txt", wide, 1, 10001);
  std::string one = "   0.100000E+01\t";
  std::string expected;
  for (int k = 0; k < 10000; ++k) expected += one;
  expected += "\n" + one + "\n";
  EXPECT_EQ(test::read_file("w.txt"), expected);

  ConsoleCapture cap;
  EXPECT_THROW(write_matrix_to_text_file("bad.txt", m, 3, 3), ProcessStop);
  EXPECT_FALSE(fs::exists("bad.txt"));
  EXPECT_THROW(write_vector_to_text_file("missing/v.txt", m), ProcessStop);
}

TEST(Folders, MakePathAbsolute) {
  ConsoleCapture cap;
  std::string p = ".\\in\\a.txt";
  EXPECT_EQ(make_path_absolute(p, "C:\\sim"), 0);
  EXPECT_EQ(p, "C:\\sim/.\\in\\a.txt");
  p = "./in/a.txt";
  EXPECT_EQ(make_path_absolute(p, "/work/sim/"), 0);
  EXPECT_EQ(p, "/work/sim/./in/a.txt");
  EXPECT_EQ(cap.text(), "");

  p = "C:\\in\\a.txt";
  EXPECT_EQ(make_path_absolute(p, "C:\\sim"), 1);
  EXPECT_EQ(p, "C:\\in\\a.txt");
  EXPECT_EQ(cap.text(), " This path is not initially a relative path!\n");

  // No prefix: the current folder.
  cap.clear();
  p = "  './x.txt' ";
  EXPECT_EQ(make_path_absolute(p), 0);
  EXPECT_EQ(p, fs::current_path().string() + "/./x.txt");

  // A blank prefix without the current folder leaves the bare path.
  p = "./x.txt";
  EXPECT_EQ(make_path_absolute(p, "  ", false), 0);
  EXPECT_EQ(p, "./x.txt");
  EXPECT_EQ(cap.text(), "");

  p = "./x.txt";
  EXPECT_EQ(make_path_absolute(p, std::nullopt, false), -1);
  EXPECT_EQ(cap.text(), " ERROR : the path is relative but no prefix is given\n");
}

TEST(Folders, ResolveExistingPath) {
  fs::create_directories("sim/in");
  make_file("sim/in/a.txt", "a");
  const std::string root = test::temp_dir().string();
  set_library_variant(LibraryVariant::nolt_tools);
  ConsoleCapture cap;

  std::string p = "./in/a.txt";
  EXPECT_EQ(resolve_existing_path(p, root + "/sim"), 0);
  EXPECT_EQ(p, root + "/sim/./in/a.txt");
  p = "./in/not_yet.txt";  // a file yet to be written in an existing folder
  EXPECT_EQ(resolve_existing_path(p, root + "/sim"), 0);
  p = "./in";
  EXPECT_EQ(resolve_existing_path(p, root + "/sim"), 0);
  EXPECT_EQ(cap.text(), "");

  p = "./out/b.txt";
  EXPECT_EQ(resolve_existing_path(p, root + "/sim"), -1);
  EXPECT_EQ(cap.text(),
            " ERROR : this file or directory does not exist\n " + root + "/sim/./out/b.txt\n");
  cap.clear();
  p = "./in/a.txt";
  EXPECT_EQ(resolve_existing_path(p, std::nullopt, false), -2);

  // The other two libraries hand back the full path name.
  for (const LibraryVariant v : {LibraryVariant::nolt_dll, LibraryVariant::nolt_hydrology}) {
    set_library_variant(v);
    p = "./in/../in/a.txt";
    EXPECT_EQ(resolve_existing_path(p, "sim"), 0);
    EXPECT_EQ(p, root + "/sim/in/a.txt");
    p = ".\\in\\a.txt";
    EXPECT_EQ(resolve_existing_path(p, root + "\\sim"), 0);
    EXPECT_EQ(p, root + "/sim/in/a.txt");
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
