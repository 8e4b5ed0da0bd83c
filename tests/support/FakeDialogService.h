#pragma once

#include <QDialog>
#include <deque>
#include <functional>
#include <memory>

#include "DialogService.h"

// A scripted stand-in for the real dialogs: each call takes the next queued answer (cancel when
// none is queued) and is recorded, so tests can check what was asked.
class FakeDialogService : public DialogService {
  public:
    struct Call {
        QString kind;  // "open", "folder", "save", "color", "message", "dialog", "progress"
        QString title;
        QString fileType;
        QString text;  // suggested name, prompt or message
        QString caption;
        QRgb colour = 0;
    };

    std::deque<QString> openAnswers;
    std::deque<QString> folderAnswers;
    std::deque<QString> saveAnswers;
    std::deque<std::optional<QRgb>> colourAnswers;
    // Each runs against the dialog (to change its fields) and says whether it is confirmed.
    std::deque<std::function<bool(QDialog&)>> dialogAnswers;
    std::vector<Call> calls;

    QString getOpenFile(const QString& title, const QString& fileType) override {
        calls.push_back({"open", title, fileType, {}, {}, 0});
        return take(openAnswers, QString());
    }
    QString selectFolder() override {
        calls.push_back({"folder", {}, {}, {}, {}, 0});
        return take(folderAnswers, QString());
    }
    QString getSaveFile(const QString& fileType, const QString& suggestedName) override {
        calls.push_back({"save", {}, fileType, suggestedName, {}, 0});
        return take(saveAnswers, QString());
    }
    std::optional<QRgb> selectColor(QRgb initial, const QString& prompt) override {
        calls.push_back({"color", {}, {}, prompt, {}, initial});
        return take(colourAnswers, std::optional<QRgb>());
    }
    void showMessage(const QString& title, const QString& message,
                     const QString& actionCaption) override {
        calls.push_back({"message", title, {}, message, actionCaption, 0});
    }
    bool runDialog(QDialog& dialog) override {
        calls.push_back({"dialog", dialog.windowTitle(), {}, {}, {}, 0});
        auto answer = take(dialogAnswers, std::function<bool(QDialog&)>());
        return answer ? answer(dialog) : false;
    }

    // Records the dialog and leaves it hidden; progressDialog is the last one shown.
    void showProgress(QDialog& dialog) override {
        calls.push_back({"progress", dialog.windowTitle(), {}, {}, {}, 0});
        progressDialog = &dialog;
    }
    QDialog* progressDialog = nullptr;

  private:
    template <typename T>
    static T take(std::deque<T>& queue, T fallback) {
        if (queue.empty()) {
            return fallback;
        }
        T front = std::move(queue.front());
        queue.pop_front();
        return front;
    }
};

// Installs a fake for the lifetime of a test and puts the previous service back afterwards.
class ScopedFakeDialogs {
  public:
    ScopedFakeDialogs() {
        auto owned = std::make_unique<FakeDialogService>();
        fake_ = owned.get();
        previous_ = DialogService::install(std::move(owned));
    }
    ~ScopedFakeDialogs() { DialogService::install(std::move(previous_)); }
    ScopedFakeDialogs(const ScopedFakeDialogs&) = delete;
    ScopedFakeDialogs& operator=(const ScopedFakeDialogs&) = delete;
    FakeDialogService* operator->() { return fake_; }
    FakeDialogService& operator*() { return *fake_; }

  private:
    FakeDialogService* fake_;
    std::unique_ptr<DialogService> previous_;
};
