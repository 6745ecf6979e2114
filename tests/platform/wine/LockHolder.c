/* A Windows program that holds a file the way Trellan's database engine does, for the Linux
 * services' tests: "file" locks a byte range of the database itself (as Jet does while it
 * writes); "ldb" opens the database and locks a range of the lock file beside it (as Jet does
 * while the database is open). It prints "locked" and holds on until <database>.release
 * exists. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE db = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (db == INVALID_HANDLE_VALUE) return 3;
  HANDLE locked = db;
  if (strcmp(argv[2], "ldb") == 0) {
    char ldb[MAX_PATH];
    strncpy(ldb, argv[1], sizeof ldb - 5);
    ldb[sizeof ldb - 5] = 0;
    char* dot = strrchr(ldb, '.');
    if (dot) *dot = 0;
    strcat(ldb, ".ldb");
    locked = CreateFileA(ldb, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (locked == INVALID_HANDLE_VALUE) return 4;
  }
  if (!LockFile(locked, 0x10000000, 0, 1, 0)) return 5;
  printf("locked\n");
  fflush(stdout);
  char release[MAX_PATH + 16];
  snprintf(release, sizeof release, "%s.release", argv[1]);
  for (int i = 0; i < 1200 && GetFileAttributesA(release) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  return 0;
}
