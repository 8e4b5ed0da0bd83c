#pragma once

#include "FileType.h"

// The program's file types, used as dialog filters: any file, PNG pictures and JPEG pictures.
namespace FileTypes1 {

// Builds and registers the three types; start-up runs it once.
void _InitFileTypes();

FileType& SpecialAny();
FileType& ImagePng();
FileType& ImageJpg();

}  // namespace FileTypes1
