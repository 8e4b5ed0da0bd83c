#pragma once

#include <QString>
#include <cstdio>

// A one-line progress bar redrawn in place on a terminal: "[#####.....] 12/240  beach.jpg".
class ProgressBar {
  public:
    // Draws on `stream` only when it is a terminal; otherwise every call does nothing.
    explicit ProgressBar(std::FILE* stream);

    void show(int done, int total, const QString& name);
    // Clears the line, so messages that follow start on a clean one.
    void finish();

    bool active() const { return active_; }

  private:
    std::FILE* stream_;
    bool active_;
    bool drawn_ = false;
};
