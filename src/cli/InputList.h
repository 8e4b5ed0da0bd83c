#pragma once

#include <QString>
#include <QStringList>

// The pictures a command line names: files as they are, folders read as Add Folder reads them.
class InputList {
  public:
    struct Expanded {
        QStringList files;  // sorted, each once
        QString reason;     // why there are none: an argument that names nothing
    };

    // Every file the arguments name, sorted by path so that every machine handed the same
    // arguments sees the same list.
    static Expanded expand(const QStringList& arguments);

    // The index-th (from 1) of `count` shares of a sorted list. Together the shares hold every
    // file exactly once. Files that would be saved under the same name (the same base name from
    // different folders) fall into one share, so that share numbers them as one run would rather
    // than two machines both claiming the name.
    static QStringList share(const QStringList& sorted, int index, int count);
};
