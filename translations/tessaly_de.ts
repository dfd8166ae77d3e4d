<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Messages</name>
    <message>
        <source>Importing albums</source>
        <translation>Alben werden importiert</translation>
    </message>
    <message>
        <source>Exporting albums</source>
        <translation>Alben werden exportiert</translation>
    </message>
    <message>
        <source>Export Albums</source>
        <translation>Alben exportieren</translation>
    </message>
    <message>
        <source>Import Bookmarks</source>
        <translation>Lesezeichen importieren</translation>
    </message>
    <message>
        <source>There are no albums to export.</source>
        <translation>Es gibt keine Alben zum Exportieren.</translation>
    </message>
    <message>
        <source>The import was stopped; the albums are as they were.</source>
        <translation>Der Import wurde abgebrochen; die Alben sind unverändert.</translation>
    </message>
    <message>
        <source>The export was stopped; no file was written.</source>
        <translation>Der Export wurde abgebrochen; es wurde keine Datei geschrieben.</translation>
    </message>
    <message>
        <source>Select Pictures Album</source>
        <translation>Bilderalbum auswählen</translation>
    </message>
    <message>
        <source>Add Image to Album</source>
        <translation>Bild zum Album hinzufügen</translation>
    </message>
    <message>
        <source>Enter the Category Name.</source>
        <translation>Geben Sie den Namen des Albums ein.</translation>
    </message>
    <message>
        <source>Please first select category.</source>
        <translation>Bitte wählen Sie zuerst ein Album aus.</translation>
    </message>
    <message>
        <source>Are you sure to delete Category?</source>
        <translation>Soll das Album wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>Please first select picture album.</source>
        <translation>Bitte wählen Sie zuerst ein Bilderalbum aus.</translation>
    </message>
    <message>
        <source>Invalid file name.Please enter again.</source>
        <translation>Ungültiger Dateiname. Bitte erneut eingeben.</translation>
    </message>
    <message>
        <source>This URL is already exist. </source>
        <translation>Diese Adresse ist bereits im Album. </translation>
    </message>
    <message>
        <source>Enter the URL Description.</source>
        <translation>Geben Sie eine Beschreibung der Adresse ein.</translation>
    </message>
    <message>
        <source>The page did not finish loading in time, so the gallery was not built.</source>
        <translation>Die Seite wurde nicht rechtzeitig fertig geladen, daher wurde die Galerie nicht erstellt.</translation>
    </message>
    <message>
        <source>The page showed no content in time, so the gallery was not built.</source>
        <translation>Die Seite zeigte nicht rechtzeitig Inhalt, daher wurde die Galerie nicht erstellt.</translation>
    </message>
    <message>
        <source>No Images are found.</source>
        <translation>Es wurden keine Bilder gefunden.</translation>
    </message>
    <message>
        <source>No Images are found. The slideshow plays the pictures of the last image gallery you built: build one first (Pages &gt; Image Gallery of This Page, or pick a page in the Web Page menu), then start the slideshow again.</source>
        <translation>Es wurden keine Bilder gefunden. Die Diashow zeigt die Bilder der zuletzt erstellten Bildergalerie: Erstellen Sie zuerst eine (Seiten &gt; Bildergalerie dieser Seite, oder wählen Sie eine Seite im Menü Webseite) und starten Sie die Diashow dann erneut.</translation>
    </message>
    <message>
        <source>Sorry,Youtube Preview cannot be created.</source>
        <translation>Die YouTube-Vorschau kann leider nicht erstellt werden.</translation>
    </message>
    <message>
        <source>System Information Is Unavailable At This Time</source>
        <translation>Die Systeminformationen sind derzeit nicht verfügbar</translation>
    </message>
    <message>
        <source>Save As Pdf needs the address of a page, and Tessaly has none. Pick a page in the Web Page menu, then try again.</source>
        <translation>„Als PDF speichern“ braucht die Adresse einer Seite, und Tessaly hat keine. Wählen Sie eine Seite im Menü Webseite und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>Save Page saves the page from its tab in your browser, and Tessaly is linked to no tab. Open the page in your browser (started with its debugging port open) or pick it in the Web Page menu, then try again.</source>
        <translation>„Seite speichern“ speichert die Seite aus ihrem Tab in Ihrem Browser, und Tessaly ist mit keinem Tab verbunden. Öffnen Sie die Seite in Ihrem Browser (mit geöffnetem Debugging-Port gestartet) oder wählen Sie sie im Menü Webseite und versuchen Sie es dann erneut.</translation>
    </message>
</context>
<context>
    <name>tessaly::AboutDialog</name>
    <message>
        <source>About Ombrel</source>
        <translation>Über Ombrel</translation>
    </message>
    <message>
        <source>Ombrel</source>
        <translation>Ombrel</translation>
    </message>
    <message>
        <source>Version 1.0</source>
        <translation>Version 1.0</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Close this window.</source>
        <translation>Dieses Fenster schließen.</translation>
    </message>
    <message>
        <source>&amp;System Info...</source>
        <translation>&amp;Systeminformationen...</translation>
    </message>
    <message>
        <source>Start the system information program.</source>
        <translation>Das Programm für Systeminformationen starten.</translation>
    </message>
</context>
<context>
    <name>tessaly::AlbumWindow</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Albums</source>
        <translation>Alben</translation>
    </message>
    <message>
        <source>The picture albums; choose one for the album page</source>
        <translation>Die Bilderalben; wählen Sie eines für die Albumseite</translation>
    </message>
    <message>
        <source>The picture albums; choose the one to file the page in</source>
        <translation>Die Bilderalben; wählen Sie das, in das die Seite aufgenommen wird</translation>
    </message>
    <message>
        <source>&amp;Select Picture</source>
        <translation>Bild aus&amp;wählen</translation>
    </message>
    <message>
        <source>&amp;Add Picture</source>
        <translation>Bild &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Takes the selected album for the album page</source>
        <translation>Übernimmt das ausgewählte Album für die Albumseite</translation>
    </message>
    <message>
        <source>Files this page in the selected album</source>
        <translation>Nimmt diese Seite in das ausgewählte Album auf</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>Closes this window</source>
        <translation>Schließt dieses Fenster</translation>
    </message>
    <message>
        <source>&amp;New Album</source>
        <translation>&amp;Neues Album</translation>
    </message>
    <message>
        <source>Asks for a name and adds a new album</source>
        <translation>Fragt nach einem Namen und legt ein neues Album an</translation>
    </message>
    <message>
        <source>&amp;DEL Album</source>
        <translation>Album &amp;löschen</translation>
    </message>
    <message>
        <source>Deletes the selected album and its pages</source>
        <translation>Löscht das ausgewählte Album mit seinen Seiten</translation>
    </message>
    <message>
        <source>Opens the page</source>
        <translation>Öffnet die Seite</translation>
    </message>
    <message>
        <source>Set Expiry Date</source>
        <translation>Ablaufdatum setzen</translation>
    </message>
    <message>
        <source>Gives the filed page an expiry date, a week from now</source>
        <translation>Gibt der aufgenommenen Seite ein Ablaufdatum, eine Woche ab heute</translation>
    </message>
    <message>
        <source>Set &amp;Expiry Date</source>
        <translation>Ablauf&amp;datum setzen</translation>
    </message>
    <message>
        <source>Expiry date</source>
        <translation>Ablaufdatum</translation>
    </message>
    <message>
        <source>The day the filed page expires</source>
        <translation>Der Tag, an dem die aufgenommene Seite abläuft</translation>
    </message>
    <message>
        <source>Page address</source>
        <translation>Seitenadresse</translation>
    </message>
</context>
<context>
    <name>tessaly::ImageListModel</name>
    <message>
        <source>Picture</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>Width x height</source>
        <translation>Breite x Höhe</translation>
    </message>
</context>
<context>
    <name>tessaly::PreviewWindow</name>
    <message>
        <source>1 page dialog was answered without showing it.</source>
        <translation>1 Dialog der Seite wurde beantwortet, ohne ihn anzuzeigen.</translation>
    </message>
    <message>
        <source>%1 page dialogs were answered without showing them.</source>
        <translation>%1 Dialoge der Seite wurden beantwortet, ohne sie anzuzeigen.</translation>
    </message>
    <message>
        <source>Tessaly</source>
        <translation>Tessaly</translation>
    </message>
    <message>
        <source>Page preview</source>
        <translation>Seitenvorschau</translation>
    </message>
    <message>
        <source>The page, gallery or slideshow Tessaly shows.</source>
        <translation>Die Seite, Galerie oder Diashow, die Tessaly zeigt.</translation>
    </message>
    <message>
        <source>Which browser Tessaly is linked to, and the page it works on.</source>
        <translation>Mit welchem Browser Tessaly verbunden ist und an welcher Seite es arbeitet.</translation>
    </message>
    <message>
        <source>How the last action ended.</source>
        <translation>Wie die letzte Aktion ausging.</translation>
    </message>
    <message>
        <source>&amp;Add Page to Album...</source>
        <translation>Seite zu &amp;Album hinzufügen...</translation>
    </message>
    <message>
        <source>File the page in one of your albums.</source>
        <translation>Die Seite in einem Ihrer Alben ablegen.</translation>
    </message>
    <message>
        <source>&amp;Export Albums…</source>
        <translation>Alben &amp;exportieren…</translation>
    </message>
    <message>
        <source>Write albums to a bookmark file or a JSON file.</source>
        <translation>Alben in eine Lesezeichendatei oder eine JSON-Datei schreiben.</translation>
    </message>
    <message>
        <source>&amp;Import Bookmarks…</source>
        <translation>Lesezeichen &amp;importieren…</translation>
    </message>
    <message>
        <source>Read a browser&apos;s bookmark file into the albums.</source>
        <translation>Die Lesezeichendatei eines Browsers in die Alben einlesen.</translation>
    </message>
    <message>
        <source>&amp;Save Page...</source>
        <translation>Seite &amp;speichern...</translation>
    </message>
    <message>
        <source>Save Page</source>
        <translation>Seite speichern</translation>
    </message>
    <message>
        <source>Save selected Web Page.</source>
        <translation>Die gewählte Webseite speichern.</translation>
    </message>
    <message>
        <source>Save As P&amp;df</source>
        <translation>Als P&amp;DF speichern</translation>
    </message>
    <message>
        <source>Save As Pdf</source>
        <translation>Als PDF speichern</translation>
    </message>
    <message>
        <source>Save selected Web Page as PDF File.</source>
        <translation>Die gewählte Webseite als PDF-Datei speichern.</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close the window.</source>
        <translation>Das Fenster schließen.</translation>
    </message>
    <message>
        <source>Image &amp;Gallery of This Page</source>
        <translation>Bilder&amp;galerie dieser Seite</translation>
    </message>
    <message>
        <source>Show the images of the page as a gallery.</source>
        <translation>Die Bilder der Seite als Galerie zeigen.</translation>
    </message>
    <message>
        <source>&amp;Slideshow</source>
        <translation>&amp;Diashow</translation>
    </message>
    <message>
        <source>Play the images of the last gallery as a slideshow.</source>
        <translation>Die Bilder der letzten Galerie als Diashow zeigen.</translation>
    </message>
    <message>
        <source>&amp;Video Page</source>
        <translation>&amp;Videoseite</translation>
    </message>
    <message>
        <source>Make the video page of the page.</source>
        <translation>Die Videoseite der Seite erstellen.</translation>
    </message>
    <message>
        <source>A&amp;lbum Page...</source>
        <translation>A&amp;lbumseite...</translation>
    </message>
    <message>
        <source>Make the page of one of your albums.</source>
        <translation>Die Seite eines Ihrer Alben erstellen.</translation>
    </message>
    <message>
        <source>Save &amp;Images of This Page…</source>
        <translation>&amp;Bilder dieser Seite speichern…</translation>
    </message>
    <message>
        <source>Save the images of the gallery or of the page to a folder.</source>
        <translation>Die Bilder der Galerie oder der Seite in einem Ordner speichern.</translation>
    </message>
    <message>
        <source>A&amp;dvertisement</source>
        <translation>&amp;Werbung</translation>
    </message>
    <message>
        <source>Show the advertisement page.</source>
        <translation>Die Werbeseite zeigen.</translation>
    </message>
    <message>
        <source>Check &amp;Domain</source>
        <translation>&amp;Domain prüfen</translation>
    </message>
    <message>
        <source>Check Domain</source>
        <translation>Domain prüfen</translation>
    </message>
    <message>
        <source>Open Home Page to selected Web Page.</source>
        <translation>Die Startseite der gewählten Webseite öffnen.</translation>
    </message>
    <message>
        <source>Internet &amp;Speed</source>
        <translation>Internet-&amp;Geschwindigkeit</translation>
    </message>
    <message>
        <source>Internet Speed</source>
        <translation>Internet-Geschwindigkeit</translation>
    </message>
    <message>
        <source>Check your internet download/upload speed</source>
        <translation>Ihre Download- und Upload-Geschwindigkeit prüfen</translation>
    </message>
    <message>
        <source>&amp;IP Location</source>
        <translation>&amp;IP-Standort</translation>
    </message>
    <message>
        <source>IP Location</source>
        <translation>IP-Standort</translation>
    </message>
    <message>
        <source>Check your Ip location</source>
        <translation>Ihren IP-Standort prüfen</translation>
    </message>
    <message>
        <source>&amp;Tutorial</source>
        <translation>&amp;Anleitung</translation>
    </message>
    <message>
        <source>Tutorial</source>
        <translation>Anleitung</translation>
    </message>
    <message>
        <source>You can see its online tutorial here</source>
        <translation>Hier finden Sie die Online-Anleitung</translation>
    </message>
    <message>
        <source>&amp;About Tessaly...</source>
        <translation>&amp;Über Tessaly...</translation>
    </message>
    <message>
        <source>Show the program&apos;s title, version and notice.</source>
        <translation>Titel, Version und Hinweise des Programms zeigen.</translation>
    </message>
    <message>
        <source>Menus</source>
        <translation>Menüs</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Web Page</source>
        <translation>&amp;Webseite</translation>
    </message>
    <message>
        <source>&amp;Pages</source>
        <translation>&amp;Seiten</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Werkzeuge</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>(no open browser page)</source>
        <translation>(keine offene Browserseite)</translation>
    </message>
</context>
<context>
    <name>tessaly::QtAlbumTransferDialogs</name>
    <message>
        <source>Bookmark file for browsers (*.html *.htm)</source>
        <translation>Lesezeichendatei für Browser (*.html *.htm)</translation>
    </message>
    <message>
        <source>Tessaly albums, JSON (*.json)</source>
        <translation>Tessaly-Alben, JSON (*.json)</translation>
    </message>
    <message>
        <source>Albums to export:</source>
        <translation>Zu exportierende Alben:</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>Select &amp;None</source>
        <translation>&amp;Keine auswählen</translation>
    </message>
    <message>
        <source>Bookmark files and Tessaly albums (*.html *.htm *.json);;All files (*)</source>
        <translation>Lesezeichendateien und Tessaly-Alben (*.html *.htm *.json);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>tessaly::QtPrompts</name>
    <message>
        <source>%1 already exists. Do you want to replace it?</source>
        <translation>%1 existiert bereits. Möchten Sie die Datei ersetzen?</translation>
    </message>
</context>
<context>
    <name>tessaly::QtTransferProgress</name>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
</context>
<context>
    <name>tessaly::SaveImagesDialog</name>
    <message>
        <source>Save Images of This Page</source>
        <translation>Bilder dieser Seite speichern</translation>
    </message>
    <message>
        <source>Save Images of %1</source>
        <translation>Bilder von %1 speichern</translation>
    </message>
    <message>
        <source> px</source>
        <translation> px</translation>
    </message>
    <message>
        <source>Minimum width:</source>
        <translation>Mindestbreite:</translation>
    </message>
    <message>
        <source>Minimum height:</source>
        <translation>Mindesthöhe:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Address contains:</source>
        <translation>Adresse enthält:</translation>
    </message>
    <message>
        <source>Hide duplicates (same address)</source>
        <translation>Doppelte ausblenden (gleiche Adresse)</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>Select &amp;None</source>
        <translation>&amp;Keine auswählen</translation>
    </message>
    <message>
        <source>Ticks every image shown</source>
        <translation>Hakt jedes angezeigte Bild an</translation>
    </message>
    <message>
        <source>Clears every image shown</source>
        <translation>Entfernt den Haken bei jedem angezeigten Bild</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Speichern in:</translation>
    </message>
    <message>
        <source>C&amp;hoose...</source>
        <translation>Aus&amp;wählen...</translation>
    </message>
    <message>
        <source>Save the images in</source>
        <translation>Bilder speichern in</translation>
    </message>
    <message>
        <source>%v of %m</source>
        <translation>%v von %m</translation>
    </message>
    <message>
        <source>Show &amp;Failures</source>
        <translation>&amp;Fehler anzeigen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>Cl&amp;ose</source>
        <translation>Schl&amp;ießen</translation>
    </message>
    <message>
        <source>Stops saving at once; the images saved so far stay</source>
        <translation>Hält das Speichern sofort an; die bisher gespeicherten Bilder bleiben</translation>
    </message>
    <message>
        <source>Tick the images to save first.</source>
        <translation>Haken Sie zuerst die zu speichernden Bilder an.</translation>
    </message>
    <message>
        <source>Saving %1 image to %2...</source>
        <translation>%1 Bild wird in %2 gespeichert...</translation>
    </message>
    <message>
        <source>Saving %1 images to %2...</source>
        <translation>%1 Bilder werden in %2 gespeichert...</translation>
    </message>
</context>
<context>
    <name>tessaly::WebPageList</name>
    <message>
        <source>Type to filter by title or address</source>
        <translation>Tippen, um nach Titel oder Adresse zu filtern</translation>
    </message>
    <message>
        <source>Open browser pages</source>
        <translation>Offene Browserseiten</translation>
    </message>
    <message>
        <source>The page Tessaly works on</source>
        <translation>Die Seite, mit der Tessaly arbeitet</translation>
    </message>
</context>
</TS>
