<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>JobSummaryText</name>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>in</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>Millimetres</source>
        <translation>Millimeter</translation>
    </message>
    <message>
        <source>%1 %2 to %3</source>
        <translation>%1 %2 bis %3</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 %2/min</source>
        <translation>%1 %2/min</translation>
    </message>
    <message>
        <source>%1 rpm</source>
        <translation>%1 U/min</translation>
    </message>
    <message>
        <source>Both G20 and G21 occur: every value is shown in the file&apos;s first units.</source>
        <translation>G20 und G21 kommen beide vor: alle Werte sind in der ersten Einheit der Datei angegeben.</translation>
    </message>
    <message>
        <source>No G20 or G21: read as millimetres.</source>
        <translation>Kein G20 oder G21: als Millimeter gelesen.</translation>
    </message>
    <message>
        <source>Moves before the first G20 or G21: read as millimetres.</source>
        <translation>Bewegungen vor dem ersten G20 oder G21: als Millimeter gelesen.</translation>
    </message>
    <message>
        <source>Unknown words: %1.</source>
        <translation>Unbekannte Wörter: %1.</translation>
    </message>
    <message>
        <source>Unknown words: %1 (first: %2).</source>
        <translation>Unbekannte Wörter: %1 (zuerst: %2).</translation>
    </message>
    <message>
        <source>Arcs that do not fit their end points: %1 (drawn as straight lines).</source>
        <translation>Bögen, die nicht zu ihren Endpunkten passen: %1 (als Geraden gezeichnet).</translation>
    </message>
    <message>
        <source>Cutting moves before any F word: %1 (left out of the time estimate).</source>
        <translation>Schnittbewegungen vor dem ersten F-Wort: %1 (in der Zeitschätzung nicht enthalten).</translation>
    </message>
    <message>
        <source>Overlong lines: %1 (only the start of each was read).</source>
        <translation>Überlange Zeilen: %1 (nur jeweils der Anfang wurde gelesen).</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Cutting moves</source>
        <translation>Schnittbewegungen</translation>
    </message>
    <message>
        <source>Rapid moves</source>
        <translation>Eilgangbewegungen</translation>
    </message>
    <message>
        <source>Lowest Z</source>
        <translation>Tiefstes Z</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Largest spindle speed</source>
        <translation>Höchste Spindeldrehzahl</translation>
    </message>
    <message>
        <source>Largest feed</source>
        <translation>Höchster Vorschub</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>Motion blocks</source>
        <translation>Bewegungssätze</translation>
    </message>
    <message>
        <source>Estimated time</source>
        <translation>Geschätzte Zeit</translation>
    </message>
    <message>
        <source>%1 (rapid moves at %2 mm/min)</source>
        <translation>%1 (Eilgang mit %2 mm/min)</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentare</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Warnungen</translation>
    </message>
    <message>
        <source>a NUL byte in the first 64 KiB</source>
        <translation>ein NUL-Byte in den ersten 64 KiB</translation>
    </message>
    <message>
        <source>no G or M word in the first 64 KiB</source>
        <translation>kein G- oder M-Wort in den ersten 64 KiB</translation>
    </message>
</context>
<context>
    <name>quorvel::AboutView</name>
    <message>
        <source>About Quorvel</source>
        <translation>Über Quorvel</translation>
    </message>
    <message>
        <source>Made by and for makers. Quorvel only copies files; the machine is yours to run.</source>
        <translation>Von Makern für Maker. Quorvel kopiert nur Dateien; die Maschine bedienen Sie selbst.</translation>
    </message>
    <message>
        <source>Version %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message>
        <source>“%1”</source>
        <extracomment>The quotation marks around the maker&apos;s saying in About.</extracomment>
        <translation>„%1“</translation>
    </message>
</context>
<context>
    <name>quorvel::AppModel</name>
    <message numerus="yes">
        <source>%1 did not answer within %n seconds.</source>
        <translation>
            <numerusform>%1 hat nicht innerhalb von %n Sekunde geantwortet.</numerusform>
            <numerusform>%1 hat nicht innerhalb von %n Sekunden geantwortet.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quorvel::BadURLError</name>
    <message>
        <source>unsupported URL</source>
        <translation>nicht unterstützte URL</translation>
    </message>
</context>
<context>
    <name>quorvel::BatchFileList</name>
    <message>
        <source>Uploaded to this machine in the last 24 hours</source>
        <translation>In den letzten 24 Stunden auf diese Maschine hochgeladen</translation>
    </message>
    <message>
        <source>Uploaded to one of these machines in the last 24 hours</source>
        <translation>In den letzten 24 Stunden auf eine dieser Maschinen hochgeladen</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>Die Datei wird gelesen…</translation>
    </message>
    <message>
        <source>Could not read the file</source>
        <translation>Die Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>Not G-code</source>
        <translation>Kein G-Code</translation>
    </message>
    <message>
        <source>%1 · %2 · %3</source>
        <extracomment>A file&apos;s units, its estimated time and how many warnings it has, such as &quot;mm · 12 min · 2 warnings&quot;.</extracomment>
        <translation>%1 · %2 · %3</translation>
    </message>
    <message>
        <source>no warnings</source>
        <translation>keine Warnungen</translation>
    </message>
    <message>
        <source>1 warning</source>
        <translation>1 Warnung</translation>
    </message>
    <message numerus="yes">
        <source>%n warnings</source>
        <translation>
            <numerusform>%n Warnung</numerusform>
            <numerusform>%n Warnungen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quorvel::CncFilename</name>
    <message>
        <source>The filename contains a path separator.</source>
        <translation>Der Dateiname enthält ein Pfadtrennzeichen.</translation>
    </message>
    <message>
        <source>The filename contains a control character.</source>
        <translation>Der Dateiname enthält ein Steuerzeichen.</translation>
    </message>
</context>
<context>
    <name>quorvel::ContentView</name>
    <message>
        <source>Choose a job file</source>
        <translation>Auftragsdatei wählen</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>Job files (%1)</source>
        <translation>Auftragsdateien (%1)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>quorvel::DestinationCard</name>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Choose a destination</source>
        <translation>Ziel wählen</translation>
    </message>
    <message>
        <source>Select a discovered machine or enter its IP address.</source>
        <translation>Wählen Sie eine gefundene Maschine oder geben Sie ihre IP-Adresse ein.</translation>
    </message>
    <message>
        <source>Model unknown</source>
        <translation>Modell unbekannt</translation>
    </message>
    <message>
        <source>Also to %1</source>
        <extracomment>The other machines chosen in the list, which receive the same files at the same time.</extracomment>
        <translation>Auch an %1</translation>
    </message>
</context>
<context>
    <name>quorvel::DestinationList</name>
    <message>
        <source>Unavailable at the last check. The upload tries all the same.</source>
        <translation>Bei der letzten Prüfung nicht erreichbar. Das Hochladen wird trotzdem versucht.</translation>
    </message>
    <message>
        <source>Sent to this machine in the last 24 hours</source>
        <translation>In den letzten 24 Stunden an diese Maschine gesendet</translation>
    </message>
</context>
<context>
    <name>quorvel::DetailHeader</name>
    <message>
        <source>Send job files to a CNC machine without starting them.</source>
        <translation>Auftragsdateien an eine CNC-Maschine senden, ohne sie zu starten.</translation>
    </message>
</context>
<context>
    <name>quorvel::DiscoveryPacketError</name>
    <message>
        <source>The machine announcement is not valid UTF-8 text.</source>
        <translation>Die Meldung der Maschine ist kein gültiger UTF-8-Text.</translation>
    </message>
    <message>
        <source>The machine announcement has fewer than four fields.</source>
        <translation>Die Meldung der Maschine hat weniger als vier Felder.</translation>
    </message>
    <message>
        <source>The machine address is not a valid IPv4 address and port.</source>
        <translation>Die Adresse der Maschine ist keine gültige IPv4-Adresse mit Port.</translation>
    </message>
    <message>
        <source>The machine port is not a number from 1 to 65535.</source>
        <translation>Der Port der Maschine ist keine Zahl von 1 bis 65535.</translation>
    </message>
</context>
<context>
    <name>quorvel::DisplayFormat</name>
    <message>
        <source>%1 byte</source>
        <translation>%1 Byte</translation>
    </message>
</context>
<context>
    <name>quorvel::FileCard</name>
    <message>
        <source>Job file</source>
        <translation>Auftragsdatei</translation>
    </message>
    <message>
        <source>Choose an .nc, .cnc or .gcode file…</source>
        <translation>Eine .nc-, .cnc- oder .gcode-Datei wählen…</translation>
    </message>
    <message>
        <source>Choose Another…</source>
        <translation>Andere wählen…</translation>
    </message>
    <message>
        <source>Sent uncompressed to %1 on the machine</source>
        <extracomment>%1 is the machine&apos;s folder for job files, such as &quot;/sd/gcodes&quot;.</extracomment>
        <translation>Wird unkomprimiert in %1 auf der Maschine abgelegt</translation>
    </message>
    <message>
        <source>Review Upload</source>
        <translation>Hochladen prüfen</translation>
    </message>
    <message>
        <source>%1 files: %2</source>
        <translation>%1 Dateien: %2</translation>
    </message>
    <message>
        <source>%1 in all, sent one after another</source>
        <translation>%1 insgesamt, nacheinander gesendet</translation>
    </message>
</context>
<context>
    <name>quorvel::HistoryTableModel</name>
    <message>
        <source>%1 (%2)</source>
        <extracomment>%1 is the machine&apos;s name, %2 its address and port.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Arrived</source>
        <translation>Angekommen</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Machine</source>
        <translation>Maschine</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
</context>
<context>
    <name>quorvel::HistoryView</name>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Machine</source>
        <translation>Maschine</translation>
    </message>
    <message>
        <source>Filter by file name</source>
        <translation>Nach Dateinamen filtern</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Send Again</source>
        <translation>Erneut senden</translation>
    </message>
    <message>
        <source>All machines</source>
        <translation>Alle Maschinen</translation>
    </message>
    <message>
        <source>No uploads match the filter.</source>
        <translation>Keine Übertragung passt zum Filter.</translation>
    </message>
    <message>
        <source>No uploads yet.</source>
        <translation>Noch keine Übertragungen.</translation>
    </message>
    <message>
        <source>The file is no longer there.</source>
        <translation>Die Datei ist nicht mehr vorhanden.</translation>
    </message>
    <message>
        <source>Machines</source>
        <translation>Maschinen</translation>
    </message>
    <message>
        <source>Uploads</source>
        <translation>Übertragungen</translation>
    </message>
</context>
<context>
    <name>quorvel::JobFileError</name>
    <message>
        <source>The .%1 extension is not supported. Choose an .nc, .cnc or .gcode file.</source>
        <extracomment>%1 is the file&apos;s extension, without its dot.</extracomment>
        <translation>Die Endung .%1 wird nicht unterstützt. Wählen Sie eine .nc-, .cnc- oder .gcode-Datei.</translation>
    </message>
    <message>
        <source>Please choose a regular file.</source>
        <translation>Bitte wählen Sie eine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>The name of the file &quot;%1&quot; holds a control character, which the machine&apos;s upload command cannot carry. Rename the file.</source>
        <extracomment>%1 is the file&apos;s name, its control characters written as escapes.</extracomment>
        <translation>Der Name der Datei „%1“ enthält ein Steuerzeichen, das der Hochladebefehl der Maschine nicht übertragen kann. Benennen Sie die Datei um.</translation>
    </message>
</context>
<context>
    <name>quorvel::JobSummaryView</name>
    <message>
        <source>Units</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Cutting extents</source>
        <translation>Schnittbereich</translation>
    </message>
    <message>
        <source>Lowest Z</source>
        <translation>Tiefstes Z</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Estimated time</source>
        <translation>Geschätzte Zeit</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>Die Datei wird gelesen…</translation>
    </message>
    <message>
        <source>Not G-code: %1.</source>
        <translation>Kein G-Code: %1.</translation>
    </message>
</context>
<context>
    <name>quorvel::MachineDirectory</name>
    <message>
        <source>Discovery failed: %1</source>
        <translation>Suche nach Maschinen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Manual machine</source>
        <translation>Manuell eingetragene Maschine</translation>
    </message>
    <message>
        <source>Connection check failed: %1</source>
        <translation>Verbindungsprüfung fehlgeschlagen: %1</translation>
    </message>
</context>
<context>
    <name>quorvel::MachineList</name>
    <message>
        <source>Machines</source>
        <translation>Maschinen</translation>
    </message>
    <message>
        <source>The machines found on the network and those added by address.</source>
        <translation>Die im Netzwerk gefundenen und die über ihre Adresse hinzugefügten Maschinen.</translation>
    </message>
</context>
<context>
    <name>quorvel::MachineRowDelegate</name>
    <message>
        <source>Busy</source>
        <translation>Belegt</translation>
    </message>
</context>
<context>
    <name>quorvel::MachineSidebar</name>
    <message>
        <source>Machines</source>
        <translation>Maschinen</translation>
    </message>
    <message>
        <source>Local network</source>
        <translation>Lokales Netzwerk</translation>
    </message>
    <message>
        <source>Scan for machines</source>
        <translation>Nach Maschinen suchen</translation>
    </message>
    <message>
        <source>More machines announced themselves than the list shows (%1).</source>
        <translation>Es haben sich mehr Maschinen gemeldet, als die Liste zeigt (%1).</translation>
    </message>
</context>
<context>
    <name>quorvel::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Choose Job File…</source>
        <translation>Auftragsdatei &amp;wählen…</translation>
    </message>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About Quorvel</source>
        <translation>Ü&amp;ber Quorvel</translation>
    </message>
    <message>
        <source>Check for &amp;Updates…</source>
        <translation>Nach &amp;Updates suchen…</translation>
    </message>
    <message>
        <source>An upload to %1 is running. Quit and cancel it?</source>
        <extracomment>%1 is the machine&apos;s name, or &quot;the machine&quot;.</extracomment>
        <translation>Es wird gerade auf %1 hochgeladen. Hochladen abbrechen und Quorvel beenden?</translation>
    </message>
    <message>
        <source>the machine</source>
        <translation>die Maschine</translation>
    </message>
    <message>
        <source>Cancel Upload and Quit</source>
        <translation>Abbrechen und beenden</translation>
    </message>
    <message>
        <source>Keep Uploading</source>
        <translation>Weiter hochladen</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation>&amp;Verlauf</translation>
    </message>
</context>
<context>
    <name>quorvel::MakerInspiration</name>
    <message>
        <source>Stand on the shoulders of giants.</source>
        <translation>Auf den Schultern von Riesen stehen.</translation>
    </message>
    <message>
        <source>Measure twice, cut once.</source>
        <translation>Zweimal messen, einmal schneiden.</translation>
    </message>
    <message>
        <source>The best way to predict the future is to invent it.</source>
        <translation>Die Zukunft sagt man am besten vorher, indem man sie erfindet.</translation>
    </message>
    <message>
        <source>Make it work, make it right, make it fast.</source>
        <translation>Erst muss es laufen, dann richtig laufen, dann schnell laufen.</translation>
    </message>
    <message>
        <source>The details are not the details. They make the design.</source>
        <translation>Die Details sind nicht nur Details. Sie machen die Gestaltung aus.</translation>
    </message>
    <message>
        <source>A ship in harbour is safe, but that is not what ships are built for.</source>
        <translation>Im Hafen ist ein Schiff sicher, doch dafür werden Schiffe nicht gebaut.</translation>
    </message>
    <message>
        <source>If a job&apos;s worth doing, it&apos;s worth doing well.</source>
        <translation>Wenn schon, denn schon.</translation>
    </message>
    <message>
        <source>Perfect is the enemy of done.</source>
        <translation>Das Perfekte ist der Feind des Fertigen.</translation>
    </message>
    <message>
        <source>Every expert was once a beginner.</source>
        <translation>Es ist noch kein Meister vom Himmel gefallen.</translation>
    </message>
    <message>
        <source>First make the thing, then make the thing better.</source>
        <translation>Erst bauen, dann besser bauen.</translation>
    </message>
    <message>
        <source>Spread a little happiness with a random act of kindness today.</source>
        <translation>Machen Sie heute jemandem mit einer kleinen Freundlichkeit eine Freude.</translation>
    </message>
</context>
<context>
    <name>quorvel::ManualEntryForm</name>
    <message>
        <source>Enter IP address</source>
        <translation>IP-Adresse eingeben</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Enter a valid IPv4 address and port.</source>
        <translation>Geben Sie eine gültige IPv4-Adresse und einen gültigen Port ein.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Name: %1</source>
        <extracomment>%1 is the name the machine takes when none is typed.</extracomment>
        <translation>Name: %1</translation>
    </message>
    <message>
        <source>The IPv4 address of a machine to add, such as 192.168.1.20.</source>
        <translation>Die IPv4-Adresse einer hinzuzufügenden Maschine, etwa 192.168.1.20.</translation>
    </message>
    <message>
        <source>The TCP port the machine takes uploads on.</source>
        <translation>Der TCP-Port, über den die Maschine Uploads annimmt.</translation>
    </message>
</context>
<context>
    <name>quorvel::ManualMachineActions</name>
    <message>
        <source>Rename…</source>
        <translation>Umbenennen…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Rename Machine</source>
        <translation>Maschine umbenennen</translation>
    </message>
    <message>
        <source>Name for the machine at %1</source>
        <extracomment>%1 is the machine&apos;s address and port.</extracomment>
        <translation>Name für die Maschine unter %1</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>quorvel::RecentFilesCard</name>
    <message>
        <source>Recent files</source>
        <translation>Zuletzt gewählte Dateien</translation>
    </message>
    <message>
        <source>Files you choose will appear here.</source>
        <translation>Hier erscheinen die Dateien, die Sie wählen.</translation>
    </message>
</context>
<context>
    <name>quorvel::SafetyBanner</name>
    <message>
        <source>Upload only</source>
        <translation>Nur hochladen</translation>
    </message>
    <message>
        <source>Quorvel never opens, selects or starts a job and contains no motion-control commands.</source>
        <translation>Quorvel öffnet, wählt oder startet nie einen Auftrag und enthält keine Befehle zur Bewegungssteuerung.</translation>
    </message>
</context>
<context>
    <name>quorvel::SettingsView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Check for updates automatically</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message>
        <source>At launch, Quorvel asks %1/vantoll whether a newer version is available. The request carries a random install identifier used only to count installs — nothing about you or your files is sent.</source>
        <translation>Beim Start fragt Quorvel bei %1/vantoll nach, ob eine neuere Version verfügbar ist. Die Anfrage enthält eine zufällige Installationskennung, die nur zum Zählen der Installationen dient – nichts über Sie oder Ihre Dateien wird gesendet.</translation>
    </message>
    <message>
        <source>Upload new job files from a folder</source>
        <translation>Neue Auftragsdateien aus einem Ordner hochladen</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <translation>Ordner wählen…</translation>
    </message>
    <message>
        <source>Notify me when an upload ends</source>
        <translation>Benachrichtigen, wenn ein Hochladen endet</translation>
    </message>
    <message>
        <source>A desktop notification, only while the Quorvel window is not the active one.</source>
        <translation>Eine Desktop-Benachrichtigung, nur solange das Quorvel-Fenster nicht das aktive ist.</translation>
    </message>
    <message>
        <source>Choose the folder to watch</source>
        <translation>Zu überwachenden Ordner wählen</translation>
    </message>
    <message>
        <source>No folder chosen</source>
        <translation>Kein Ordner gewählt</translation>
    </message>
    <message>
        <source>Upload to:</source>
        <translation>Hochladen auf:</translation>
    </message>
    <message>
        <source>Take a file once unchanged for:</source>
        <translation>Datei übernehmen, wenn unverändert seit:</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Wait for a machine that does not answer:</source>
        <translation>Auf eine Maschine warten, die nicht antwortet:</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>A job file saved into the folder goes to this machine, whichever is selected, once it has been closed and has not changed for the time above. While the machine does not answer, the file waits and the machine is asked again every 10 seconds. Files already there when watching starts stay where they are.</source>
        <translation>Eine in den Ordner gespeicherte Auftragsdatei geht an diese Maschine, gleich welche ausgewählt ist, sobald sie geschlossen wurde und sich für die Zeit oben nicht geändert hat. Solange die Maschine nicht antwortet, wartet die Datei, und die Maschine wird alle 10 Sekunden erneut gefragt. Dateien, die beim Start der Überwachung schon dort liegen, bleiben, wo sie sind.</translation>
    </message>
    <message>
        <source>No machine chosen</source>
        <translation>Keine Maschine gewählt</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Machines</source>
        <translation>Maschinen</translation>
    </message>
    <message>
        <source>Rapid rate for time estimates:</source>
        <translation>Eilganggeschwindigkeit für Zeitschätzungen:</translation>
    </message>
    <message>
        <source> mm/min</source>
        <translation> mm/min</translation>
    </message>
    <message>
        <source>How fast the machine moves between cuts. The sheet&apos;s estimated time of a job file takes its rapid moves at this rate and its cuts at the file&apos;s own feeds.</source>
        <translation>Wie schnell die Maschine zwischen den Schnitten fährt. Die geschätzte Zeit einer Auftragsdatei rechnet ihre Eilgänge mit dieser Geschwindigkeit und ihre Schnitte mit den Vorschüben der Datei.</translation>
    </message>
</context>
<context>
    <name>quorvel::StatusPresentation</name>
    <message>
        <source>Available</source>
        <translation>Verfügbar</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbindet</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Belegt</translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation>Nicht erreichbar</translation>
    </message>
</context>
<context>
    <name>quorvel::ToolpathPicture</name>
    <message>
        <source>Toolpath</source>
        <translation>Werkzeugweg</translation>
    </message>
    <message>
        <source>No moves to draw</source>
        <translation>Keine Bewegungen zu zeichnen</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>The scale bar&apos;s length: a number and &quot;mm&quot; or &quot;in&quot;.</extracomment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Moves within %1</source>
        <translation>Bewegungen innerhalb von %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TransferCard</name>
    <message>
        <source>Transfer</source>
        <translation>Übertragung</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Wird vorbereitet</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>Wird hochgeladen</translation>
    </message>
    <message>
        <source>Verifying on the machine…</source>
        <translation>Wird auf der Maschine geprüft…</translation>
    </message>
    <message>
        <source>Upload complete</source>
        <translation>Hochladen abgeschlossen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <extracomment>The transfer card&apos;s subject: a job file&apos;s name, then the machine&apos;s name.</extracomment>
        <translation>%1 auf %2</translation>
    </message>
    <message>
        <source>Upload failed</source>
        <translation>Hochladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Waiting for the machine…</source>
        <translation>Warten auf die Maschine…</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <extracomment>Bytes sent of the file&apos;s size, such as &quot;20 kB of 48 kB&quot;.</extracomment>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1/s</source>
        <extracomment>A transfer rate: an amount of bytes per second.</extracomment>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <source>Send the Rest</source>
        <translation>Rest senden</translation>
    </message>
    <message numerus="yes">
        <source>%1 to %n machines</source>
        <extracomment>The transfer card&apos;s subject with several machines: a job file&apos;s name or a number of files, then how many machines.</extracomment>
        <translation>
            <numerusform>%1 an %n Maschine</numerusform>
            <numerusform>%1 an %n Maschinen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>Cancel All</source>
        <translation>Alle abbrechen</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Upload-Fortschritt</translation>
    </message>
</context>
<context>
    <name>quorvel::TransferRow</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Upload-Fortschritt</translation>
    </message>
</context>
<context>
    <name>quorvel::UpdateAlert</name>
    <message>
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>Update Check Failed</source>
        <translation>Suche nach Updates fehlgeschlagen</translation>
    </message>
    <message>
        <source>Up to Date</source>
        <translation>Auf dem neuesten Stand</translation>
    </message>
    <message>
        <source>Quorvel %1 is available from %2.</source>
        <translation>Quorvel %1 ist unter %2 erhältlich.</translation>
    </message>
    <message>
        <source>You are running the latest version of Quorvel.</source>
        <translation>Sie verwenden die neueste Version von Quorvel.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>quorvel::UpdateChecker</name>
    <message>
        <source>The server of the update feed at %1 did not answer in time.</source>
        <translation>Der Server des Update-Feeds unter %1 hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The update feed at %1 is too large.</source>
        <translation>Der Update-Feed unter %1 ist zu groß.</translation>
    </message>
    <message>
        <source>The update feed at %1 could not be read.</source>
        <translation>Der Update-Feed unter %1 konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Could not reach %1 to check for updates: %2</source>
        <translation>%1 war für die Suche nach Updates nicht erreichbar: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::UploadConfirmationView</name>
    <message>
        <source>Confirm upload</source>
        <translation>Hochladen bestätigen</translation>
    </message>
    <message>
        <source>This sends the file only. It will not start a job.</source>
        <translation>Es wird nur die Datei gesendet. Kein Auftrag wird gestartet.</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Remote path</source>
        <translation>Pfad auf der Maschine</translation>
    </message>
    <message>
        <source>This exact file was uploaded to this machine in the last 24 hours.</source>
        <translation>Genau diese Datei wurde in den letzten 24 Stunden auf diese Maschine hochgeladen.</translation>
    </message>
    <message>
        <source>Upload it again</source>
        <translation>Erneut hochladen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>The files marked above were uploaded to this machine in the last 24 hours. “Upload it again” sends them all again.</source>
        <translation>Die oben markierten Dateien wurden in den letzten 24 Stunden auf diese Maschine hochgeladen. „Erneut hochladen“ sendet sie alle noch einmal.</translation>
    </message>
    <message>
        <source>This sends the files only. It will not start a job.</source>
        <translation>Es werden nur die Dateien gesendet. Kein Auftrag wird gestartet.</translation>
    </message>
    <message>
        <source>This machine was unavailable at its last check. It may be back: the upload tries all the same.</source>
        <translation>Diese Maschine war bei der letzten Prüfung nicht erreichbar. Vielleicht ist sie wieder da: Das Hochladen wird trotzdem versucht.</translation>
    </message>
    <message>
        <source>Destinations</source>
        <translation>Ziele</translation>
    </message>
    <message>
        <source>The machines marked above were sent a chosen file in the last 24 hours. “Upload it again” sends everything to every machine.</source>
        <translation>An die oben markierten Maschinen wurde in den letzten 24 Stunden eine der gewählten Dateien gesendet. „Erneut hochladen“ sendet alles an jede Maschine.</translation>
    </message>
</context>
<context>
    <name>quorvel::UploadError</name>
    <message>
        <source>The machine rejected the upload: %1</source>
        <extracomment>%1 is the machine&apos;s or the program&apos;s reason.</extracomment>
        <translation>Die Maschine hat das Hochladen abgelehnt: %1</translation>
    </message>
    <message>
        <source>The machine returned an invalid response: %1</source>
        <extracomment>%1 says what was wrong with the response.</extracomment>
        <translation>Die Maschine hat ungültig geantwortet: %1</translation>
    </message>
    <message>
        <source>The upload was cancelled.</source>
        <translation>Das Hochladen wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The machine did not respond before the upload timed out.</source>
        <translation>Die Maschine hat nicht geantwortet, bevor die Zeit für das Hochladen abgelaufen war.</translation>
    </message>
</context>
<context>
    <name>quorvel::UploadLock</name>
    <message>
        <source>An upload is running. Wait for it to end or cancel it first.</source>
        <translation>Es wird gerade hochgeladen. Warten Sie, bis das Hochladen endet, oder brechen Sie es zuerst ab.</translation>
    </message>
</context>
<context>
    <name>quorvel::UploadNotice</name>
    <message>
        <source>Upload finished</source>
        <translation>Hochladen abgeschlossen</translation>
    </message>
    <message>
        <source>“%1” arrived on %2.</source>
        <extracomment>%1 is the file&apos;s name, %2 the machine&apos;s.</extracomment>
        <translation>„%1“ ist auf %2 angekommen.</translation>
    </message>
    <message>
        <source>Uploads finished</source>
        <translation>Dateien hochgeladen</translation>
    </message>
    <message>
        <source>%1 files arrived on %2.</source>
        <extracomment>%1 is the number of files (two or more), %2 the machine&apos;s name.</extracomment>
        <translation>%1 Dateien sind auf %2 angekommen.</translation>
    </message>
    <message>
        <source>“%1” did not reach %2: %3</source>
        <extracomment>%1 is the file&apos;s name, %2 the machine&apos;s, %3 the reason.</extracomment>
        <translation>„%1“ ist nicht auf %2 angekommen: %3</translation>
    </message>
    <message>
        <source>%1 of %2 files arrived.</source>
        <extracomment>%1 and %2 are numbers of files.</extracomment>
        <translation>Angekommen: %1 von %2 Dateien.</translation>
    </message>
    <message>
        <source>Upload failed</source>
        <translation>Hochladen fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>quorvel::UploadTexts</name>
    <message>
        <source>Could not read “%1”: %2</source>
        <translation>„%1“ konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 is empty.</source>
        <translation>%1 ist leer.</translation>
    </message>
    <message>
        <source>“%1” did not arrive: %2</source>
        <translation>„%1“ ist nicht angekommen: %2</translation>
    </message>
    <message>
        <source>None of the %1 files arrived.</source>
        <translation>Keine der %1 Dateien ist angekommen.</translation>
    </message>
    <message>
        <source>Arrived (%1 of %2): %3.</source>
        <translation>Angekommen (%1 von %2): %3.</translation>
    </message>
    <message>
        <source>Not sent (%1): %2.</source>
        <translation>Nicht gesendet (%1): %2.</translation>
    </message>
    <message>
        <source>Arrived.</source>
        <translation>Angekommen.</translation>
    </message>
    <message>
        <source>All %1 files arrived.</source>
        <translation>Alle %1 Dateien sind angekommen.</translation>
    </message>
</context>
<context>
    <name>quorvel::WatchedFolderCard</name>
    <message>
        <source>Watched folder</source>
        <translation>Überwachter Ordner</translation>
    </message>
    <message>
        <source>Watching %1 → %2</source>
        <translation>Überwacht %1 → %2</translation>
    </message>
    <message>
        <source>Last file taken: %1</source>
        <translation>Zuletzt übernommen: %1</translation>
    </message>
    <message>
        <source>New job files saved here are uploaded when they are complete.</source>
        <translation>Neue Auftragsdateien, die hier gespeichert werden, werden hochgeladen, sobald sie vollständig sind.</translation>
    </message>
    <message>
        <source>1 file waiting</source>
        <translation>1 Datei wartet</translation>
    </message>
    <message>
        <source>%1 files waiting</source>
        <translation>%1 Dateien warten</translation>
    </message>
    <message>
        <source>Watching %1 → no machine chosen</source>
        <translation>Überwacht %1 → keine Maschine gewählt</translation>
    </message>
    <message>
        <source>The folder cannot be read. It is watched again once it is back.</source>
        <translation>Der Ordner kann nicht gelesen werden. Er wird wieder überwacht, sobald er zurück ist.</translation>
    </message>
    <message>
        <source>Waiting for %1</source>
        <translation>Warte auf %1</translation>
    </message>
    <message>
        <source>Choose the machine for this folder in Settings.</source>
        <translation>Wählen Sie die Maschine für diesen Ordner in den Einstellungen.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::WatchedFolderFeed</name>
    <message>
        <source>“%1” changed while it was being sent: it goes again.</source>
        <translation>„%1“ hat sich beim Senden geändert: sie wird erneut gesendet.</translation>
    </message>
    <message numerus="yes">
        <source>“%1” was not sent: %2 did not answer for %n minute(s).</source>
        <translation>
            <numerusform>„%1“ wurde nicht gesendet: %2 hat %n Minute lang nicht geantwortet.</numerusform>
            <numerusform>„%1“ wurde nicht gesendet: %2 hat %n Minuten lang nicht geantwortet.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quorvel::main</name>
    <message>
        <source>Sends CNC job files to CNC machines.</source>
        <translation>Sendet CNC-Auftragsdateien an CNC-Maschinen.</translation>
    </message>
    <message>
        <source>files</source>
        <extracomment>The name of the arguments in --help (&quot;[files...]&quot; is how they are written in the usage line).</extracomment>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Job files (.nc, .cnc, .gcode) to choose.</source>
        <translation>Auftragsdateien (.nc, .cnc, .gcode), die gewählt werden.</translation>
    </message>
    <message>
        <source>[files...]</source>
        <translation>[Dateien...]</translation>
    </message>
    <message>
        <source>Log the debug lines of discovery, checks, updates and watched folders too.</source>
        <translation>Auch die Debug-Zeilen von Suche, Prüfungen, Updates und überwachten Ordnern protokollieren.</translation>
    </message>
    <message>
        <source>Start a program of its own even when Quorvel already runs.</source>
        <translation>Ein eigenes Programm starten, auch wenn Quorvel schon läuft.</translation>
    </message>
</context>
</TS>
