/* The least work of one rotation, the yardstick bench/ratio times kestravo against.
 *
 * It does what no rotation can do without: read SCREENS.LST of the current directory,
 * move its marker (the byte 0x10 at the start of an entry) one entry on, from the last
 * entry back round to the first, look once at the welcome path and at each entry's file
 * (the run refuses a welcome path that reaches one of the list's screens, and that takes
 * one look per entry), write the new list beside the old one, flush it and rename it over
 * the old one, flush the directory, then copy the marked screen up to its first Ctrl-Z
 * into a new welcome screen beside the old one, flush that and rename it over the old one.
 * Nothing else: no lock, no walk of the paths, no look at left-overs, no schedule, no
 * decision of whose rights, no console beyond one line. A failure ends it with status 1.
 *
 * Usage: floor /full/path/to/WELCOME.ANS   (in the directory that holds SCREENS.LST)
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMarker = 0x10, kCtrlZ = 0x1A };

static void Fail(const char *what, const char *name) {
  perror(name);
  fprintf(stderr, "floor: cannot %s\n", what);
  exit(1);
}

static void WriteAll(int fd, const char *bytes, size_t size, const char *name) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0) Fail("write", name);
    bytes += n;
    size -= (size_t)n;
  }
}

/* A new version of `path` beside it (".NAME.NEW0" in its directory), open for writing;
 * its name in `temporary`, which the caller frees. */
static int CreateNewVersion(const char *path, char **temporary) {
  const char *slash = strrchr(path, '/');
  size_t directory_length = slash != NULL ? (size_t)(slash - path) + 1 : 0;
  *temporary = malloc(strlen(path) + 8);
  if (*temporary == NULL) Fail("allocate", path);
  memcpy(*temporary, path, directory_length);
  sprintf(*temporary + directory_length, ".%s.NEW0", path + directory_length);
  int fd = open(*temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("create", *temporary);
  return fd;
}

/* The new version flushed, closed and renamed over `path`; then its directory flushed
 * when `sync_directory` (the current directory: the list's). */
static void PutInPlace(int fd, char *temporary, const char *path, int sync_directory) {
  if (fsync(fd) != 0) Fail("flush", temporary);
  if (close(fd) != 0) Fail("close", temporary);
  if (rename(temporary, path) != 0) Fail("rename", temporary);
  if (sync_directory) {
    int directory = open(".", O_RDONLY | O_DIRECTORY);
    if (directory < 0 || fsync(directory) != 0) Fail("flush", ".");
    close(directory);
  }
  free(temporary);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor /full/path/to/WELCOME.ANS\n");
    return 1;
  }
  const char *welcome = argv[1];

  /* The list, read whole up to its first Ctrl-Z. */
  int fd = open("SCREENS.LST", O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) Fail("open", "SCREENS.LST");
  char *list = malloc((size_t)st.st_size + 2);
  if (list == NULL) Fail("allocate", "SCREENS.LST");
  size_t size = 0;
  for (ssize_t n; (n = read(fd, list + size, (size_t)st.st_size + 1 - size)) > 0;) size += (size_t)n;
  close(fd);
  char *end = memchr(list, kCtrlZ, size);
  if (end != NULL) size = (size_t)(end - list);

  /* Its entries: the start of each, CR LF between them. */
  size_t count = 0, capacity = 1024, marked = 0;
  char **entries = malloc(capacity * sizeof *entries);
  size_t *lengths = malloc(capacity * sizeof *lengths);
  for (size_t at = 0; at < size;) {
    char *line = list + at;
    char *cr = memchr(line, '\r', size - at);
    size_t length = cr != NULL ? (size_t)(cr - line) : size - at;
    if (count == capacity) {
      capacity *= 2;
      entries = realloc(entries, capacity * sizeof *entries);
      lengths = realloc(lengths, capacity * sizeof *lengths);
    }
    if (entries == NULL || lengths == NULL) Fail("allocate", "SCREENS.LST");
    if (length > 0 && line[0] == kMarker) {
      marked = count;
      ++line;
      --length;
    }
    entries[count] = line;
    lengths[count] = length;
    ++count;
    at += (size_t)(line - (list + at)) + length + 2;
  }
  if (count == 0) Fail("find an entry in", "SCREENS.LST");
  const size_t next = (marked + 1) % count;

  /* One look at the welcome path and one at each entry's file. */
  struct stat welcome_stat;
  const int welcome_exists = stat(welcome, &welcome_stat) == 0;
  char *name = malloc(size + 1);
  if (name == NULL) Fail("allocate", "SCREENS.LST");
  for (size_t i = 0; i < count; ++i) {
    memcpy(name, entries[i], lengths[i]);
    name[lengths[i]] = '\0';
    struct stat entry_stat;
    if (stat(name, &entry_stat) == 0 && welcome_exists && entry_stat.st_dev == welcome_stat.st_dev &&
        entry_stat.st_ino == welcome_stat.st_ino) {
      Fail("write over a screen of the list:", welcome);
    }
  }

  /* The new list, the marker on the next entry. */
  char *written = malloc(size + 3 * count + 1);
  if (written == NULL) Fail("allocate", "SCREENS.LST");
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i == next) written[length++] = kMarker;
    memcpy(written + length, entries[i], lengths[i]);
    length += lengths[i];
    written[length++] = '\r';
    written[length++] = '\n';
  }
  char *temporary;
  int out = CreateNewVersion("SCREENS.LST", &temporary);
  WriteAll(out, written, length, temporary);
  PutInPlace(out, temporary, "SCREENS.LST", 1);

  /* The screen, up to its first Ctrl-Z, as the new welcome screen, a megabyte at a time. */
  memcpy(name, entries[next], lengths[next]);
  name[lengths[next]] = '\0';
  fd = open(name, O_RDONLY);
  if (fd < 0) Fail("open", name);
  enum { kPiece = 1 << 20 };
  char *piece = malloc(kPiece);
  if (piece == NULL) Fail("allocate", name);
  out = CreateNewVersion(welcome, &temporary);
  for (ssize_t n; (n = read(fd, piece, kPiece)) != 0;) {
    if (n < 0) Fail("read", name);
    end = memchr(piece, kCtrlZ, (size_t)n);
    WriteAll(out, piece, end != NULL ? (size_t)(end - piece) : (size_t)n, temporary);
    if (end != NULL) break;
  }
  close(fd);
  PutInPlace(out, temporary, welcome, 0);

  printf("Moving screen [%s]\n", name);
  return 0;
}
