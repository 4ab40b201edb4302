#include "apps/desktopclient/onboarding.h"
#include "ui_onboarding.h"

#include "core/boundedimageaccess.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "io/networkmanager.h"

#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

namespace {
const char *const kPages[] = {
    "/onboarding/onboarding-1.png",
    "/onboarding/onboarding-2.png",
    "/onboarding/onboarding-3.png",
    "/onboarding/onboarding-4.png",
};
} // namespace

// The form's widget pointers start out null, so the tour can tell whether initialize() has set it up.
Onboarding::Onboarding(QWidget *parent)
    : QDialog(parent)
    , form(new Ui_Onboarding())
{
}

Onboarding::~Onboarding()
{
    // The view still goes on to end its load when the window deletes it, after the form is gone.
    if (form->webView)
        disconnect(form->webView, nullptr, this, nullptr);
    delete form;
}

void Onboarding::initialize()
{
    if (!form->webView) {
        form->setupUi(this);
        form->webView->page()->setNetworkAccessManager(new BoundedImageAccess(form->webView->page()));
        // A picture that cannot be loaded leaves the view empty rather than showing the engine's error page.
        form->webView->settings()->setAttribute(QWebSettings::ErrorPageEnabled, false);
        // Without the error page a failed load would leave the page before on show under this page's
        // buttons, so the view is emptied instead. A load cut short by a page turn reports the page it was
        // loading, not the one now asked for, and is left alone.
        connect(form->webView, &QWebView::loadFinished, this, [this](bool ok) {
            if (ok || pageIndex < 0 || pageIndex >= pageUrls.size())
                return;
            if (form->webView->page()->mainFrame()->requestedUrl() == QUrl(pageUrls.at(pageIndex)))
                form->webView->setHtml(QString());
        });
        connect(form->showCheckBox, &QCheckBox::clicked, this, &Onboarding::showClicked);
        connect(form->nextPushButton, &QPushButton::clicked, this, &Onboarding::nextClickedSlot);
        connect(form->previousPushButton, &QPushButton::clicked, this, &Onboarding::previousClickedSlot);
    }
    form->showCheckBox->setChecked(Settings::get(Keys::kShowWelcomeScreen));

    NetworkManager network;
    const QString serviceUrl = network.getServiceUrl();
    pageUrls.clear();
    for (const char *page : kPages)
        pageUrls << serviceUrl + QLatin1String(page);

    pageIndex = 0;
    postState();
    load();
}

void Onboarding::postState()
{
    if (!form->nextPushButton)
        return;
    if (pageIndex > 0) {
        form->previousPushButton->show();
        form->nextPushButton->setText(pageIndex == pageUrls.size() - 1 ? tr("Close") : tr("Next"));
    } else {
        form->previousPushButton->hide();
        form->nextPushButton->setText(tr("Next"));
    }
}

void Onboarding::load()
{
    if (!form->webView || pageIndex < 0 || pageIndex >= pageUrls.size())
        return;
    form->webView->load(QUrl(pageUrls.at(pageIndex)));
}

void Onboarding::showClicked()
{
    Settings::set(Keys::kShowWelcomeScreen, form->showCheckBox->checkState() == Qt::Checked);
}

void Onboarding::nextClickedSlot()
{
    if (pageIndex >= pageUrls.size() - 1) {
        // Hiding ends the modal loop that runs the tour.
        hide();
        return;
    }
    ++pageIndex;
    postState();
    load();
}

void Onboarding::previousClickedSlot()
{
    --pageIndex;
    postState();
    load();
}
