#pragma once
// The editor window on the in-process virtual line (virtual clock, flush ticks driven by the
// test), shown and active under the offscreen platform.
#include "editor/widgets/EditorWindow.h"
#include "model/MatrixOperations.h"
#include "support/EditorLineFixture.h"

#include <QTest>

// The editor window, 16x16, shown and active under the offscreen platform once open() is called.
struct EditorWindowFixture : VirtualLineFixture {
    std::unique_ptr<EditorWindow> editor;

    void SetUp() override
    {
        VirtualLineFixture::SetUp();
        SelectDeviceModel(session->store, 11);
        editor = std::make_unique<EditorWindow>(*session, nullptr, DeferredSend::Clocking::Manual);
    }

    void TearDown() override { editor.reset(); }

    // Configuration (parameters kept), then the editor opened as the overview does, shown and active.
    void open(int model, int page = 0, int tab = 0)
    {
        session->store.model = DeviceModel::fromCode(model);
        editor->openAt(page, tab);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
};
