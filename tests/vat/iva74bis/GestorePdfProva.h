#pragma once
// The desktop's default program for documents, stood in for while a test
// runs: the documents the program asks the desktop to show are recorded
// instead of opened. Without it the offscreen platform has none.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

class TGestorePdfProva : public QObject {
    Q_OBJECT
public:
    TGestorePdfProva() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Apri"); }
    ~TGestorePdfProva() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    TGestorePdfProva(const TGestorePdfProva&) = delete;
    TGestorePdfProva& operator=(const TGestorePdfProva&) = delete;

    QList<QUrl> Aperti;

public slots:
    void Apri(const QUrl& url) { Aperti << url; }
};
