/** Version text of the page: the latest-version line, the footer and the pairing request. */
export const APP_VERSION = '1.0.9';
